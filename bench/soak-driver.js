// Benchmark build only: the long-session driver. Once the deck list is shown
// it asks the benchmark's collector on loopback for a job; without one (the
// start benchmark's collector answers every request with "no content") it
// does nothing more. With one, it answers cards of the deck a1 as a learner
// does, in the job's mode, with recordings and effect sounds playing, and
// reports each stretch of answers to the collector, which takes the memory of
// the program's processes before it lets the driver go on. The shipped page
// never carries this.
(() => {
  const COLLECTOR = 'http://127.0.0.1:@VOCANTA_BENCH_PORT@';
  const CARDS = 7;
  // Past the start benchmark's memory sample, so that its figures never see
  // this request.
  const ASK_AFTER_MS = 2500;
  // The flashcard's answer buttons wait out the half second after a flip.
  const FLIP_TO_ANSWER_MS = 550;
  const STEP_TIMEOUT_MS = 30000;

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // What a step that never came found the page in, for the failure's message.
  function pageState() {
    const flipped = typeof trainerState === 'object' && trainerState ? trainerState.isFlipped : 'no session';
    return `page ${document.visibilityState}, route "${location.hash}", card flipped: ${flipped}`;
  }

  // Resolves with `start`'s value, or fails the run once the step has taken
  // STEP_TIMEOUT_MS: a soak must end with a reason, not sit idle.
  function withinStep(what, start) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} within ${STEP_TIMEOUT_MS / 1000} s (${pageState()})`)), STEP_TIMEOUT_MS);
      start((value) => {
        clearTimeout(timer);
        resolve(value);
      });
    });
  }

  const frame = () => withinStep('frame', (done) => requestAnimationFrame(() => done(performance.now())));

  async function post(what, body) {
    const response = await fetch(`${COLLECTOR}/${what}`, { method: 'POST', body: JSON.stringify(body) });
    return response.status === 200 ? response.json() : null;
  }

  async function until(what, check) {
    const deadline = performance.now() + STEP_TIMEOUT_MS;
    for (;;) {
      const value = check();
      if (value) return value;
      if (performance.now() > deadline) throw new Error(`no ${what} within ${STEP_TIMEOUT_MS / 1000} s (${pageState()})`);
      await sleep(20);
    }
  }

  // Resolves with the time at which `found` first gives something new under
  // the trainer's area.
  function appears(what, found) {
    const area = document.getElementById('trainer-content');
    let observer;
    const seen = withinStep(what, (done) => {
      observer = new MutationObserver(() => {
        if (found()) done(performance.now());
      });
      observer.observe(area, { childList: true, subtree: true });
    });
    return seen.finally(() => observer.disconnect());
  }

  // A new session of the deck when none runs or the last one has finished.
  async function session(mode) {
    const card = () => document.getElementById(mode === 'write' ? 'write-input' : 'flashcard');
    if (trainerState && card()) return card();
    navigate(`trainer?deck=a1&limit=200&mode=${mode}&t=${Date.now()}`);
    return until('card', card);
  }

  // Flip (the recording plays), wait as a learner would, answer right: the
  // time from the click to the next card painted, and to the card in the
  // document (the page's own part, without the wait for the next frame).
  async function flashAnswer() {
    const card = await session('flash');
    card.click();
    await sleep(FLIP_TO_ANSWER_MS);
    const shown = appears('next card', () => {
      const next = document.getElementById('flashcard');
      return (next && next !== card) || document.querySelector('.finished-box');
    });
    const clickAt = performance.now();
    document.querySelector('.control-btn.right').click();
    const inDocument = (await shown) - clickAt;
    return { painted: (await frame()) - clickAt, inDocument };
  }

  // Type the phrase and check it: the time from the click to the recording
  // block painted (the answer stored, the recording found); then the
  // recording plays to its end and the next card comes.
  async function writeAnswer() {
    const input = await session('write');
    input.value = trainerState.currentWord;
    const shown = appears('recording block', () => document.querySelector('.audio-container-write') || document.querySelector('.write-countdown'));
    const clickAt = performance.now();
    document.querySelector('.write-submit').click();
    const inDocument = (await shown) - clickAt;
    const time = { painted: (await frame()) - clickAt, inDocument };
    await until('next card', () => {
      const next = document.getElementById('write-input');
      return (next && next !== input) || document.querySelector('.finished-box');
    });
    return time;
  }

  async function run(job) {
    const answer = job.mode === 'write' ? writeAnswer : flashAnswer;
    // As the sound switch does, without storing the choice.
    if (job.muted) window.isMuted = () => true;
    let times = [];
    let inDocument = [];
    for (let done = 1; done <= job.answers; done += 1) {
      const time = await answer();
      times.push(time.painted);
      inDocument.push(time.inDocument);
      if (job.checkpoints.includes(done)) {
        await post('checkpoint', { answers: done, times, inDocument });
        times = [];
        inDocument = [];
      }
    }
  }

  async function start() {
    await sleep(ASK_AFTER_MS);
    let job;
    try {
      const response = await fetch(`${COLLECTOR}/soak`);
      if (response.status !== 200) return;
      job = await response.json();
    } catch {
      return;
    }
    try {
      await run(job);
      await post('done', {});
    } catch (err) {
      await post('failed', { message: String(err?.stack ?? err) });
    }
  }

  const observer = new MutationObserver(() => {
    if (document.querySelectorAll('#deck-list .deck-card').length < CARDS) return;
    observer.disconnect();
    start();
  });
  observer.observe(document.documentElement, { childList: true, subtree: true });
})();
