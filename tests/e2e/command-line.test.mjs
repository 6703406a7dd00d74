// The program's command line, run without a display: --help and --version
// answer on standard output, anything unknown is refused with the usage on
// standard error, and GTK's own options still reach GTK. The manual page
// lists the options that --help lists.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { programPath, startDesktop, waitFor } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const version = readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/project\(vocanta VERSION (\S+)/)[1];

// The program with no display in its environment; gives how it ended.
function run(...args) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return new Promise((resolve) => {
    execFile(programPath('vocanta'), args, { env, timeout: 30000 }, (error, stdout, stderr) => {
      resolve({ code: error ? error.code : 0, signal: error?.signal ?? null, stdout, stderr });
    });
  });
}

const USAGE = 'Usage: vocanta [OPTION...]';
const NO_DISPLAY = 'an error occurred while running the application: cannot open the display';

describe('command line without a display', () => {
  const cases = [
    { args: ['--help'], stream: 'stdout', first: USAGE, code: 0 },
    { args: ['-h'], stream: 'stdout', first: USAGE, code: 0 },
    { args: ['--version'], stream: 'stdout', first: `vocanta ${version}`, code: 0 },
    { args: ['-V'], stream: 'stdout', first: `vocanta ${version}`, code: 0 },
    { args: ['--bogus'], stream: 'stderr', first: 'vocanta: Unknown option --bogus', code: 2 },
    { args: ['-x'], stream: 'stderr', first: 'vocanta: Unknown option -x', code: 2 },
    { args: ['deck.json'], stream: 'stderr', first: 'vocanta: unexpected argument deck.json', code: 2 },
    // help wins over a GTK option and opens no display for it
    { args: ['--display=:4242', '--help'], stream: 'stdout', first: USAGE, code: 0 },
    { args: [], stream: 'stderr', first: NO_DISPLAY, code: 101 },
    // GTK took the option: the display it names is the one that fails
    { args: ['--display=:4242'], stream: 'stderr', first: NO_DISPLAY, code: 101 },
  ];
  for (const { args, stream, first, code } of cases) {
    test(`${args.join(' ') || '(nothing)'}: ${stream}, exit ${code}`, async () => {
      const ended = await run(...args);
      const other = stream === 'stdout' ? 'stderr' : 'stdout';
      assert.deepEqual(
        { code: ended.code, signal: ended.signal, first: ended[stream].split('\n')[0], other: ended[other] },
        { code, signal: null, first, other: '' },
        ended.stderr,
      );
      if (code === 2) assert.ok(ended.stderr.includes(`\n${USAGE}\n`), 'the usage follows the complaint');
    });
  }

  test('the help says where the data lives and names the manual page', async () => {
    const env = { ...process.env, XDG_DATA_HOME: '/srv/learner/data' };
    delete env.DISPLAY;
    const { stdout } = await new Promise((resolve, reject) => {
      execFile(programPath('vocanta'), ['--help'], { env }, (error, out) =>
        error ? reject(error) : resolve({ stdout: out }),
      );
    });
    assert.match(stdout, /^ {2}\/srv\/learner\/data\/com\.vocanta\.desktop$/m);
    assert.match(stdout, /^Manual: man vocanta$/m);
  });
});

// Long options of an option list: the first word of each of its lines.
const longOptions = (lines) => new Set(lines.flatMap((line) => line.match(/--[a-z][a-z-]*/g)?.slice(0, 1) ?? []));

test('the manual page lists the options that --help lists', async () => {
  const { stdout } = await run('--help');
  const listed = stdout.slice(stdout.indexOf('Options:\n'), stdout.indexOf('\n\n', stdout.indexOf('Options:')));
  // the options of test builds follow in a list of their own
  const shipped = listed.split('\n').filter((line) => /^ {2}-/.test(line));
  const manual = readFileSync(path.join(root, 'packaging/vocanta.1'), 'utf8');
  const section = manual.slice(manual.indexOf('.SH OPTIONS'), manual.indexOf('.SH', manual.indexOf('.SH OPTIONS') + 1));
  const entries = section.split('.TP\n').slice(1).map((entry) => entry.split('\n')[0].replaceAll('\\-', '-'));
  assert.deepEqual([...longOptions(entries)].sort(), [...longOptions(shipped)].sort());
  assert.deepEqual([...longOptions(shipped)].sort(), ['--display', '--help', '--version']);
});

// The window and its web process both open on the display the option names,
// with no DISPLAY in the environment; the program ends normally once the
// learner closes the window.
test('--display opens the program on that display', async () => {
  const desktop = await startDesktop();
  try {
    const run = desktop.run(['/usr/bin/env', '-u', 'DISPLAY', programPath('vocanta'), `--display=${desktop.env.DISPLAY}`]);
    // The page has been shown once the program has read its data files.
    const read = /^\[read_data_file\] /m;
    await waitFor('the page to read its data', async () => read.test(run.standardError()) || null, 30000);
    await desktop.closeWindow(await desktop.waitForWindow('Vocanta'));
    const { code, signal, standardError } = await run.ended;
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, standardError);
  } finally {
    await desktop.close();
  }
});
