// Stops a child process of a test harness within a deadline, so that a child
// that ignores SIGTERM or hangs on its way out cannot hold a test run: SIGTERM
// first, SIGKILL once `graceMs` has passed.
//
// With `group`, the signals go to the child's whole process group (spawn it
// with `detached: true`, which makes it the leader of a new one), so that the
// processes it started itself go too, even when the child has already ended
// and left them behind.
import { once } from 'node:events';
import { setTimeout as sleep } from 'node:timers/promises';

export const GRACE_MS = 3000;

function ended(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

function send(child, signal, group) {
  try {
    if (group) process.kill(-child.pid, signal);
    else child.kill(signal);
  } catch (error) {
    if (error.code !== 'ESRCH') throw error;
  }
}

export async function stopProcess(child, { graceMs = GRACE_MS, group = false } = {}) {
  if (child.pid === undefined) return;
  const exited = ended(child) ? Promise.resolve() : once(child, 'exit');
  if (!ended(child) || group) send(child, 'SIGTERM', group);
  const controller = new AbortController();
  const inTime = await Promise.race([
    exited.then(() => true),
    sleep(graceMs, false, { signal: controller.signal }).catch(() => false),
  ]);
  controller.abort();
  if (!inTime) send(child, 'SIGKILL', group);
  // What the group's leader leaves behind has had the same grace.
  else if (group) send(child, 'SIGKILL', group);
  await exited;
}
