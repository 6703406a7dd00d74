// The harness itself: a program that never shows its view (it hangs at
// start and ignores SIGTERM, as does a child it started) must make the
// session fail within its deadline, and closing the desktop must leave no
// process behind, all well within a minute.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { startDesktop } from './harness.mjs';

const SESSION_DEADLINE_MS = 5000;

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
function running(pid) {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').startsWith('Z');
  } catch {
    return false;
  }
}

test('a program that never shows its view fails the session in time and leaves nothing behind', { timeout: 60000 }, async () => {
  const started = Date.now();
  const desktop = await startDesktop();
  const pids = path.join(desktop.dir, 'stand-in-pids');
  const standIn = path.join(desktop.dir, 'never-shows');
  await writeFile(
    standIn,
    `#!/bin/sh
trap '' TERM
sleep 300 &
echo $! >> '${pids}'
echo $$ >> '${pids}'
wait
`,
    { mode: 0o755 },
  );
  const harnessPids = desktop.children.map(({ child }) => child.pid);
  let standInPids = [];
  try {
    const asked = Date.now();
    await assert.rejects(
      desktop.launch(standIn, { deadlineMs: SESSION_DEADLINE_MS }),
      /timed out waiting for a session on .*never-shows/,
    );
    assert.ok(Date.now() - asked < SESSION_DEADLINE_MS + 5000, 'the session failed late');
    standInPids = readFileSync(pids, 'utf8').trim().split('\n').map(Number);
    assert.equal(standInPids.length, 2);
    assert.ok(standInPids.every(running), 'the stand-in was not running');
  } finally {
    await desktop.close();
  }
  const left = [...harnessPids, ...standInPids].filter(running);
  assert.deepEqual(left, [], 'processes left behind');
  assert.ok(Date.now() - started < 60000, 'the test took a minute or more');
});
