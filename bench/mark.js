// Benchmark build only: once the deck list shows its cards, wait two
// animation frames (the frame that holds them has then been painted), take
// the time on the wall clock and post it, with the page's own milestones, to
// the benchmark's collector on loopback. The shipped page never carries this.
(() => {
  const CARDS = 7;
  const COLLECTOR = 'http://127.0.0.1:@VOCANTA_BENCH_PORT@/mark';
  const wall = (t) => (t === undefined ? null : performance.timeOrigin + t);
  let done = false;

  function report() {
    const painted = wall(performance.now());
    const [nav] = performance.getEntriesByType('navigation');
    const paints = Object.fromEntries(
      performance.getEntriesByType('paint').map((entry) => [entry.name, wall(entry.startTime)]),
    );
    const body = JSON.stringify({
      painted,
      timeOrigin: performance.timeOrigin,
      responseEnd: wall(nav?.responseEnd),
      domContentLoaded: wall(nav?.domContentLoadedEventEnd),
      loadEventStart: wall(nav?.loadEventStart),
      loadEvent: wall(nav?.loadEventEnd),
      firstContentfulPaint: paints['first-contentful-paint'] ?? null,
      cardsSeen,
      // every request of the page, for a look at what the start waited for
      resources: performance.getEntriesByType('resource').map((entry) => ({
        name: entry.name.replace(/^.*?\/\/[^/]*\//, ''),
        start: wall(entry.startTime),
        end: wall(entry.responseEnd),
      })),
    });
    fetch(COLLECTOR, { method: 'POST', mode: 'no-cors', body }).catch(() => {});
  }

  let cardsSeen = null;
  function check() {
    if (done || document.querySelectorAll('#deck-list .deck-card').length < CARDS) return;
    done = true;
    observer.disconnect();
    cardsSeen = wall(performance.now());
    requestAnimationFrame(() => requestAnimationFrame(report));
  }

  const observer = new MutationObserver(check);
  observer.observe(document.documentElement, { childList: true, subtree: true });
})();
