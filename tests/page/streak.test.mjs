// The streak badge in the page: shown unchanged at start, advanced by answers
// under a controlled clock, its tooltip per language, and the animation of
// each milestone row.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readStorage, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const { STREAK, LANG } = STORAGE_KEYS;

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

function readBadge(page) {
  return page.evaluate(() => {
    const badge = document.getElementById('streak-badge');
    return {
      shown: getComputedStyle(badge).display !== 'none',
      spans: [...badge.children].map((span) => `${span.className}=${span.textContent}`),
      title: badge.title,
    };
  });
}

describe('the badge', () => {
  test('start shows the stored streak as it is, also a lapsed one, without storing anything', async () => {
    const stored = '{"count":12,"lastDate":"2020-01-01"}';
    const { page } = await env.openPage('', { storage: { [STREAK]: stored, [LANG]: 'en' } });
    assert.deepEqual(await readBadge(page), {
      shown: true,
      spans: ['streak-icon streak-fire=\u{1F525}', 'streak-num=12'],
      title: 'Day streak: 12',
    });
    assert.equal((await readStorage(page))[STREAK], stored);
  });

  test('with nothing stored the badge shows 0 from the first routing pass', async () => {
    const { page } = await env.openPage('#settings');
    assert.deepEqual(await readBadge(page), {
      shown: true,
      spans: ['streak-icon streak-beginner=\u{1F525}', 'streak-num=0'],
      title: 'Tägliche Serie: 0',
    });
  });

  test('answers across UTC days: 1, unchanged the same day, 2 the next day', async () => {
    const { page } = await env.openPage('', { storage: { [LANG]: 'en' } });
    await page.clock.setFixedTime(new Date('2026-03-31T23:30:00Z'));
    await page.evaluate(() => updateStreak());
    assert.deepEqual((await readBadge(page)).spans, ['streak-icon streak-beginner=\u{1F525}', 'streak-num=1']);
    assert.equal((await readStorage(page))[STREAK], '{"count":1,"lastDate":"2026-03-31"}');

    // the same day leaves the badge's very elements in place
    await page.evaluate(() => { document.querySelector('.streak-num').dataset.mark = 'kept'; });
    await page.clock.setFixedTime(new Date('2026-03-31T23:59:00Z'));
    await page.evaluate(() => updateStreak());
    assert.equal(await page.getAttribute('.streak-num', 'data-mark'), 'kept');

    await page.clock.setFixedTime(new Date('2026-04-01T00:30:00Z'));
    await page.evaluate(() => updateStreak());
    assert.deepEqual(await readBadge(page), {
      shown: true,
      spans: ['streak-icon streak-beginner=\u{1F525}', 'streak-num=2'],
      title: 'Day streak: 2',
    });
    assert.equal((await readStorage(page))[STREAK], '{"count":2,"lastDate":"2026-04-01"}');
  });

  test('the tooltip in each language', async () => {
    const tooltips = [
      ['en', 'Day streak: 5'],
      ['de', 'Tägliche Serie: 5'],
      ['fr', 'Série quotidienne\u00A0: 5'],
      ['it', 'Serie giornaliera: 5'],
    ];
    const { page } = await env.openPage('', { storage: { [STREAK]: '{"count":5,"lastDate":"2026-01-01"}' } });
    for (const [lang, title] of tooltips) {
      await page.evaluate((lang) => { setLang(lang); renderStreak(); }, lang);
      assert.equal((await readBadge(page)).title, title, lang);
    }
  });
});

describe('milestone animations', () => {
  test('each row animates its icon as the table says', async () => {
    const rows = [
      [6, 'none', '0s', 'none'],
      [7, 'streakPulse', '2s', 'none'],
      [30, 'streakGlow', '1.5s', 'none'],
      [60, 'streakSpin', '3s', 'drop-shadow(rgba(0, 191, 255, 0.7) 0px 0px 6px)'],
      [90, 'streakPulse', '1.5s', 'drop-shadow(rgba(255, 215, 0, 0.8) 0px 0px 8px)'],
      [180, 'streakRainbow', '2s', 'none'],
    ];
    const { page } = await env.openPage('', { motion: true });
    for (const [count, name, duration, fixedFilter] of rows) {
      const style = await page.evaluate((count) => {
        renderStreak({ count, lastDate: null });
        const icon = document.querySelector('.streak-icon');
        const animated = getComputedStyle(icon);
        const result = {
          name: animated.animationName,
          duration: animated.animationDuration,
          timing: animated.animationTimingFunction,
          count: animated.animationIterationCount,
        };
        // the filter the row sets outside its keyframes
        icon.style.animation = 'none';
        result.fixedFilter = getComputedStyle(icon).filter;
        return result;
      }, count);
      const still = name === 'none';
      const want = { name, duration, timing: still ? 'ease' : 'ease-in-out', count: still ? '1' : '3', fixedFilter };
      assert.deepEqual(style, want, String(count));
    }
  });


  test('an animation runs a few cycles after each drawing, and on while the pointer rests on the badge', async () => {
    const { page } = await env.openPage('', { motion: true });
    await page.evaluate(() => renderStreak({ count: 7, lastDate: null }));
    const iterations = () => page.evaluate(() => getComputedStyle(document.querySelector('.streak-icon')).animationIterationCount);
    assert.equal(await iterations(), '3');
    await page.hover('#streak-badge');
    assert.equal(await iterations(), 'infinite');
    await page.mouse.move(5, 500);
    assert.equal(await iterations(), '3');
  });

  test('each drawing animates; after the cycles the icon rests, the pointer brings the animation back, leaving lets it rest', async () => {
    const { page } = await env.openPage('', { motion: true });
    // short cycles, so that their ends come quickly; the rules that start and
    // stop the animation are the page's own
    await page.addStyleTag({ content: '.streak-icon { animation-duration: 40ms !important; }' });
    const running = () => page.evaluate(() =>
      document.querySelector('.streak-icon').getAnimations().filter((a) => a.playState === 'running').length);
    const cyclesOver = () => page.evaluate(() => new Promise((resolve) => {
      const icon = document.querySelector('.streak-icon');
      if (icon.getAnimations().length === 0) resolve();
      else icon.addEventListener('animationend', resolve, { once: true });
    }));
    for (const count of [7, 60]) {
      const drawn = await page.evaluate((count) => {
        renderStreak({ count, lastDate: null });
        return document.querySelector('.streak-icon').getAnimations().filter((a) => a.playState === 'running').length;
      }, count);
      assert.equal(drawn, 1, `${count}: animates once drawn`);
      await cyclesOver();
      assert.equal(await running(), 0, `${count}: at rest after the cycles`);
      await page.hover('#streak-badge');
      assert.equal(await running(), 1, `${count}: animates again under the pointer`);
      await page.mouse.move(5, 500);
      await cyclesOver();
      assert.equal(await running(), 0, `${count}: at rest after the pointer left`);
    }
  });
});
