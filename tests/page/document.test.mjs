// The shipped document and style sheet, checked without a browser: the
// committed CSS is what the Sass sources compile to, and the document loads
// the page modules that exist, in their fixed order.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { compileCss, SCSS_DIR } from '../../scripts/build-css.mjs';
import { REPO_ROOT } from './harness.mjs';

const WEB_DIR = path.join(REPO_ROOT, 'web');
const MODULE_ORDER = [
  'fs', 'storage', 'theme', 'i18n', 'decks', 'trainer', 'stats', 'settings', 'transfer', 'streak', 'updater', 'router',
];

describe('style sheet', () => {
  const compiled = compileCss();

  for (const [name, content] of Object.entries(compiled)) {
    test(`committed ${name} is what the sources compile to (run "npm run css")`, () => {
      assert.equal(readFileSync(path.join(SCSS_DIR, name), 'utf8'), content);
    });
  }

  test('the folder holds the partials, main.scss and the compiled files', () => {
    const partials = ['fonts', 'variables', 'reset', 'base', 'header', 'decks', 'trainer', 'stats', 'settings', 'transfer', 'updater'];
    // Mixins are used by the partials that need them, not by main.scss.
    const helpers = ['mixins'];
    const expected = [
      ...[...partials, ...helpers].map((p) => `_${p}.scss`),
      'main.scss',
      ...Object.keys(compiled),
    ];
    assert.deepEqual(readdirSync(SCSS_DIR).sort(), expected.sort());
    const uses = [...readFileSync(path.join(SCSS_DIR, 'main.scss'), 'utf8').matchAll(/^@use '([a-z]+)';$/gm)]
      .map((m) => m[1]);
    assert.deepEqual(uses, partials);
  });

  test('the source maps name the sources relative to the style sheet', () => {
    for (const name of ['main.css.map', 'main.min.css.map']) {
      const map = JSON.parse(compiled[name]);
      assert.ok(map.sources.length > 0, name);
      for (const source of map.sources) assert.ok(existsSync(path.join(SCSS_DIR, source)), source);
    }
  });
});

describe('document', () => {
  const html = readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8');

  test('links exactly the one style sheet scss/main.css', () => {
    const sheets = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(sheets, ['scss/main.css']);
  });

  test('loads only modules that exist, after the inline key handler, in the module order', () => {
    const scripts = [...html.matchAll(/<script(?: src="([^"]+)")?>/g)].map((m) => m[1] ?? 'inline');
    assert.equal(scripts[0], 'inline');
    assert.equal(scripts.filter((s) => s === 'inline').length, 1);
    // Third-party code under js/vendor/ loads ahead of the modules that use it.
    const vendored = scripts.filter((src) => src.startsWith('js/vendor/'));
    for (const src of vendored) assert.ok(existsSync(path.join(WEB_DIR, src)), `${src} exists`);
    assert.deepEqual(
      readdirSync(path.join(WEB_DIR, 'js/vendor')).map((file) => `js/vendor/${file}`).sort(),
      [...vendored].sort(),
      'every vendored file is loaded by the document',
    );
    assert.ok(scripts.indexOf('js/vendor/md5.js') < scripts.indexOf('js/trainer.js'), 'MD5 before the trainer');
    const modules = scripts.slice(1).filter((src) => !vendored.includes(src)).map((src) => {
      const match = /^js\/([a-z0-9]+)\.js$/.exec(src);
      assert.ok(match, `${src} is a module of the scripts folder`);
      assert.ok(existsSync(path.join(WEB_DIR, src)), `${src} exists`);
      return match[1];
    });
    assert.deepEqual(modules, MODULE_ORDER.filter((m) => modules.includes(m)));
    for (const required of ['fs', 'storage', 'theme', 'i18n', 'decks', 'router']) {
      assert.ok(modules.includes(required), `${required} is loaded`);
    }
    for (const file of readdirSync(path.join(WEB_DIR, 'js')).filter((name) => name !== 'vendor')) {
      assert.ok(modules.includes(file.replace(/\.js$/, '')), `js/${file} is loaded by the document`);
    }
  });

  test('the router holds the one token the bundle generator replaces', () => {
    const router = readFileSync(path.join(WEB_DIR, 'js/router.js'), 'utf8');
    assert.match(router, /^const VENDOR_ORIGIN = '@VENDOR_ORIGIN@';$/m);
  });
});
