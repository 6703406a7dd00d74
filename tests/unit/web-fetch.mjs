// A fetch stand-in for page rules under Node: answers relative paths from the
// content folder web/, like the content origin does, and records every path
// asked for.
//
//   const net = webFetch({ 'data/verbs.json': '{"irregular_verbs": []}', 'data/x.json': 404 });
//   loadPage([...], { globals: { fetch: net.fetch } });
//   net.requests  // ['data/verbs.json', …]
//
// An override is the answer's text, a status number for an empty failed
// answer, or an Error to reject the request with.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

function answer(status, text) {
  return {
    ok: status >= 200 && status < 300,
    status,
    text: async () => text,
    json: async () => JSON.parse(text),
  };
}

export function webFetch(overrides = {}) {
  const requests = [];
  async function fetch(url) {
    const at = decodeURIComponent(String(url));
    requests.push(at);
    if (Object.hasOwn(overrides, at)) {
      const override = overrides[at];
      if (override instanceof Error) throw override;
      if (typeof override === 'number') return answer(override, '');
      return answer(200, override);
    }
    try {
      return answer(200, await readFile(path.join(WEB_DIR, at), 'utf8'));
    } catch {
      return answer(404, '');
    }
  }
  return { fetch, requests };
}
