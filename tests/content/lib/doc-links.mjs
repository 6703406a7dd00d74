// Relative links in Markdown documents and the heading anchors they may point
// at, named as the repository host names them, so a moved section or a
// renamed file shows up as a broken link before a reader meets it.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const HEADING = /^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$/;
// Inline links and images; the target ends at white space or the closing
// parenthesis (the documents put no parentheses in addresses).
const LINK = /!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g;
const CODE_SPAN = /(`+)[\s\S]*?\1/g;
const ABSOLUTE = /^(?:[a-z][a-z0-9+.-]*:|\/\/)/i;

// The text of a document without its code blocks (fenced or indented), as
// paragraphs, so a link whose text wraps is still one link.
// Returns the paragraphs and the headings' texts in order.
export function parseMarkdown(text) {
  const paragraphs = [];
  const headings = [];
  let current = [];
  let fence = null;
  const endParagraph = () => {
    if (current.length) paragraphs.push(current.join('\n'));
    current = [];
  };
  for (const line of text.split('\n')) {
    if (fence) {
      if (line.trimStart().startsWith(fence)) fence = null;
      continue;
    }
    const opening = FENCE.exec(line);
    if (opening) {
      endParagraph();
      fence = opening[1];
      continue;
    }
    // Indented code cannot interrupt a paragraph, so it starts only outside one.
    if (/^( {4}|\t)/.test(line) && current.length === 0) continue;
    if (line.trim() === '') {
      endParagraph();
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      endParagraph();
      headings.push(heading[2]);
      paragraphs.push(heading[2]);
      continue;
    }
    current.push(line);
  }
  endParagraph();
  return { paragraphs, headings };
}

// A heading's anchor: its visible text in lower case, without punctuation
// other than hyphens and underscores, spaces turned into hyphens.
export function headingSlug(heading) {
  return heading
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/<[^>]+>/g, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '')
    .replace(/ /g, '-');
}

// Every anchor of a document; a repeated heading gets -1, -2, … in order.
export function anchorsOf(text) {
  const seen = new Map();
  const anchors = new Set();
  for (const heading of parseMarkdown(text).headings) {
    const slug = headingSlug(heading);
    const count = seen.get(slug) ?? 0;
    seen.set(slug, count + 1);
    anchors.add(count === 0 ? slug : `${slug}-${count}`);
  }
  return anchors;
}

// The relative link targets of a document, outside code.
export function relativeLinks(text) {
  const links = [];
  for (const paragraph of parseMarkdown(text).paragraphs) {
    for (const [, target] of paragraph.replace(CODE_SPAN, '').matchAll(LINK)) {
      if (!ABSOLUTE.test(target)) links.push(target);
    }
  }
  return links;
}

// The broken links of the document at `file`, each as a sentence; a link
// leads to a file or folder that exists and, with a fragment, to an anchor of
// the Markdown document it names.
export function brokenLinks(file) {
  const text = readFileSync(file, 'utf8');
  const broken = [];
  for (const link of relativeLinks(text)) {
    const hash = link.indexOf('#');
    const target = decodeURIComponent(hash < 0 ? link : link.slice(0, hash));
    const fragment = hash < 0 ? null : decodeURIComponent(link.slice(hash + 1));
    const resolved = target === '' ? file : path.resolve(path.dirname(file), target);
    if (!existsSync(resolved)) {
      broken.push(`${link}: no such file`);
    } else if (fragment !== null) {
      if (!resolved.endsWith('.md')) broken.push(`${link}: an anchor in a file that is not Markdown`);
      else if (!anchorsOf(readFileSync(resolved, 'utf8')).has(fragment)) broken.push(`${link}: no such heading`);
    }
  }
  return broken;
}
