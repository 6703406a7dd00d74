// Compiles web/scss/main.scss into the style sheet the page links
// (main.css), its minified twin (main.min.css) and a source map for each.
// The outputs are committed with the sources; the page tests compile again
// and fail when they differ. Usage: npm run css
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as sass from 'sass';

export const SCSS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../web/scss');

const OUTPUTS = [
  { name: 'main.css', style: 'expanded' },
  { name: 'main.min.css', style: 'compressed' },
];

// Sources in the map are named relative to the map itself, so the outputs
// are the same on every machine.
function portableMap(map, cssName) {
  const sources = map.sources.map((source) =>
    path.relative(SCSS_DIR, fileURLToPath(new URL(source))).split(path.sep).join('/'));
  return JSON.stringify({ ...map, file: cssName, sources });
}

// { file name: content } of the four compiled files.
export function compileCss() {
  const files = {};
  for (const { name, style } of OUTPUTS) {
    const result = sass.compile(path.join(SCSS_DIR, 'main.scss'), { style, sourceMap: true });
    const mapName = `${name}.map`;
    files[name] = `${result.css}\n\n/*# sourceMappingURL=${mapName} */\n`;
    files[mapName] = portableMap(result.sourceMap, name);
  }
  return files;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  for (const [name, content] of Object.entries(compileCss())) {
    await writeFile(path.join(SCSS_DIR, name), content);
  }
}
