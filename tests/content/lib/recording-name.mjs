// The recording naming rule is the page's own (generateCleanFileName in
// web/js/trainer.js, with its vendored MD5); the recording generator and the
// content tests take it from there, so all agree on every shipped file name.
import { loadPage } from '../../unit/load-page.mjs';

const page = loadPage(['vendor/md5.js', 'trainer.js']);

export function generateCleanFileName(phrase) {
  return page.generateCleanFileName(phrase);
}
