// The daily streak's day arithmetic and milestones under a controlled clock:
// streak days are UTC calendar days, whatever the local time zone.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';

// A Date whose "now" is set by the test; explicit dates work as usual.
function controlledClock() {
  const clock = { now: 0 };
  class ClockDate extends Date {
    constructor(...args) {
      super(...(args.length ? args : [clock.now]));
    }

    static now() {
      return clock.now;
    }
  }
  return { clock, ClockDate };
}

function streakPage(stored) {
  const { clock, ClockDate } = controlledClock();
  const storage = stored === undefined ? {} : { vc_streak: stored };
  const page = loadPage(['storage.js', 'streak.js'], { storage, globals: { Date: ClockDate } });
  const at = (iso) => {
    clock.now = Date.parse(iso);
  };
  const stored_ = () => page.localStorage.getItem('vc_streak');
  return { page, at, stored: stored_ };
}

const SAME_DAY = true;

describe('counting practice days', () => {
  // Each case: what is stored, then answers at the given instants with the
  // record each one gives; an answer marked SAME_DAY must store nothing.
  const cases = [
    {
      name: 'the first answer ever starts at 1',
      stored: undefined,
      answers: [['2026-03-10T09:00:00Z', 1, '2026-03-10']],
    },
    {
      name: 'a second answer on the same day changes nothing',
      stored: '{"count":4,"lastDate":"2026-03-10"}',
      answers: [['2026-03-10T23:59:59Z', 4, '2026-03-10', SAME_DAY]],
    },
    {
      name: 'the next UTC day adds one',
      stored: '{"count":4,"lastDate":"2026-03-10"}',
      answers: [['2026-03-11T00:00:00Z', 5, '2026-03-11']],
    },
    {
      name: 'a day without practice restarts at 1',
      stored: '{"count":4,"lastDate":"2026-03-10"}',
      answers: [['2026-03-12T08:00:00Z', 1, '2026-03-12']],
    },
    {
      name: 'a last day later than today (clock set back) restarts at 1 and stores today',
      stored: '{"count":9,"lastDate":"2026-03-15"}',
      answers: [['2026-03-12T08:00:00Z', 1, '2026-03-12']],
    },
    {
      name: '23:30 and 00:30 UTC are two consecutive streak days',
      stored: undefined,
      answers: [
        ['2026-03-31T23:30:00Z', 1, '2026-03-31'],
        ['2026-04-01T00:30:00Z', 2, '2026-04-01'],
      ],
    },
    {
      name: 'the year turns over like any other day',
      stored: '{"count":30,"lastDate":"2026-12-31"}',
      answers: [['2027-01-01T12:00:00Z', 31, '2027-01-01']],
    },
    {
      name: 'a stored text that is not JSON counts as never practised',
      stored: '{"count":',
      answers: [['2026-03-10T09:00:00Z', 1, '2026-03-10']],
    },
    {
      name: 'a count that is not a number restarts cleanly',
      stored: '{"count":"many","lastDate":"2026-03-09"}',
      answers: [['2026-03-10T09:00:00Z', 1, '2026-03-10']],
    },
    {
      name: 'a count that is not a number reads as never practised, also with today as its day',
      stored: '{"count":"many","lastDate":"2026-03-10"}',
      answers: [
        ['2026-03-10T09:00:00Z', 1, '2026-03-10'],
        ['2026-03-10T10:00:00Z', 1, '2026-03-10', SAME_DAY],
      ],
    },
  ];

  for (const { name, stored, answers } of cases) {
    test(name, () => {
      const streak = streakPage(stored);
      for (const [instant, count, lastDate, sameDay] of answers) {
        streak.at(instant);
        const before = streak.stored();
        assert.deepEqual(plain(streak.page.updateStreak()), { count, lastDate }, instant);
        const expected = sameDay ? before : JSON.stringify({ count, lastDate });
        assert.equal(streak.stored(), expected, instant);
      }
    });
  }

  test('the streak day ignores the local time zone', () => {
    const streak = streakPage();
    // 00:30 in Berlin in winter is still the previous UTC day.
    streak.at('2026-01-15T00:30:00+01:00');
    assert.equal(streak.page.todayStr(), '2026-01-14');
    assert.equal(streak.page.isYesterday('2026-01-13'), true);
    assert.equal(streak.page.isYesterday('2026-01-14'), false);
  });

  test('a count set by hand holds for the rest of the day; the next day adds one', () => {
    const streak = streakPage('{"count":12,"lastDate":"2026-05-01"}');
    streak.at('2026-05-03T10:00:00Z');
    streak.page.setStreak('0');
    assert.equal(streak.stored(), '{"count":0,"lastDate":"2026-05-03"}');
    assert.deepEqual(plain(streak.page.updateStreak()), { count: 0, lastDate: '2026-05-03' });
    streak.at('2026-05-04T10:00:00Z');
    assert.deepEqual(plain(streak.page.updateStreak()), { count: 1, lastDate: '2026-05-04' });
  });

  test('the settings field: leading digits count, negatives and words are ignored', () => {
    const cases = [
      ['12', 12],
      ['12.7', 12],
      ['1500', 1500],
      ['007', 7],
      ['-3', null],
      ['', null],
      ['abc', null],
    ];
    for (const [text, count] of cases) {
      const streak = streakPage('{"count":5,"lastDate":"2026-05-01"}');
      streak.at('2026-05-03T10:00:00Z');
      streak.page.setStreak(text);
      const expected = count === null ? '{"count":5,"lastDate":"2026-05-01"}' : JSON.stringify({ count, lastDate: '2026-05-03' });
      assert.equal(streak.stored(), expected, JSON.stringify(text));
    }
  });
});

describe('milestones', () => {
  const { page } = streakPage();

  test('each boundary switches the row exactly at its second value', () => {
    const table = [
      [0, 'streak-beginner', '\u{1F525}'],
      [6, 'streak-beginner', '\u{1F525}'],
      [7, 'streak-fire', '\u{1F525}'],
      [29, 'streak-fire', '\u{1F525}'],
      [30, 'streak-master', '\u{1F31F}'],
      [59, 'streak-master', '\u{1F31F}'],
      [60, 'streak-elite', '\u{1F48E}'],
      [89, 'streak-elite', '\u{1F48E}'],
      [90, 'streak-king', '\u{1F451}'],
      [179, 'streak-king', '\u{1F451}'],
      [180, 'streak-legend', '\u{1F3C6}'],
      [999, 'streak-legend', '\u{1F3C6}'],
    ];
    for (const [count, className, icon] of table) {
      const row = page.streakMilestone(count);
      assert.deepEqual([row.className, row.icon], [className, icon], String(count));
    }
  });
});
