// A wrong typed answer, corrected letter by letter: what to remove, what to
// add, what the answer rule does not weigh, and the note for an answer that
// lacks only its accents.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';

const page = loadPage(['storage.js', 'i18n.js', 'decks.js', 'trainer.js'], { storage: { vc_lang: 'en' } });

// Runs written as "kind:text"; the last column: only the accents differ.
const CASES = [
  {
    name: 'one wrong letter',
    phrase: 'Boa noite',
    typed: 'Boa noute',
    runs: ['same:Boa no', 'del:u', 'ins:i', 'same:te'],
    accents: false,
  },
  { name: 'a missing word', phrase: 'Bom dia', typed: 'Bom', runs: ['same:Bom', 'ins: dia'], accents: false },
  {
    name: 'a blank too many inside; the blank at the end is not part of the answer',
    phrase: 'Bom dia',
    typed: 'Bom  dia ',
    runs: ['same:Bom ', 'del: ', 'same:dia'],
    accents: false,
  },
  {
    name: 'only an accent differs; case and the dropped full stops are no fault',
    phrase: 'Estou à procura de...',
    typed: 'estou a procura de',
    runs: ['same:Estou ', 'del:a', 'ins:à', 'same: procura de...'],
    accents: true,
  },
  {
    name: 'only a cedilla differs',
    phrase: 'Pequeno-almoço',
    typed: 'pequeno-almoco',
    runs: ['same:Pequeno-almo', 'del:c', 'ins:ç', 'same:o'],
    accents: true,
  },
  { name: 'an empty answer: the whole phrase to add', phrase: 'Bom dia', typed: '', runs: ['ins:Bom dia'], accents: false },
  {
    name: 'a blank in place of the hyphen: the blank goes, the hyphen is no fault',
    phrase: 'Pequeno-almoço',
    typed: 'pequeno almoço',
    runs: ['same:Pequeno-', 'del: ', 'same:almoço'],
    accents: false,
  },
  {
    // The straight apostrophe typed is dropped by the rule; the phrase's
    // typographic one must be typed, so this is more than accents.
    name: 'a phrase with a hyphen and a typographic apostrophe',
    phrase: 'Dá-me o teu número d’ajuda',
    typed: "da-me o teu numero d'ajuda",
    runs: ['same:D', 'del:a', 'ins:á', 'same:-me o teu n', 'del:u', 'ins:ú', 'same:mero d', 'ins:’', 'same:ajuda'],
    accents: false,
  },
];

for (const { name, phrase, typed, runs, accents } of CASES) {
  test(`difference: ${name}`, () => {
    const got = plain(page.answerDifference(typed, phrase)).map(({ kind, text }) => `${kind}:${text}`);
    assert.deepEqual(got, runs);
    assert.equal(page.onlyAccentsDiffer(typed, phrase), accents);
    // The runs that are not removals spell the phrase as written.
    assert.equal(
      plain(page.answerDifference(typed, phrase)).filter((run) => run.kind !== 'del').map((run) => run.text).join(''),
      phrase,
    );
    assert.equal(page.isAnswerRight(typed, phrase), false, 'the answer rule still says wrong');
  });
}

test('the markup: removals in <del>, additions in <ins>, data escaped, the note only for accents', () => {
  const markup = page.answerDifferenceMarkup('Boa <noute>', 'Boa noite');
  assert.equal(
    markup,
    '<div class="write-diff"><p class="write-diff-caption">Your answer, corrected:</p>' +
      '<p class="write-diff-text" lang="pt-PT">Boa <del>&lt;</del>no<del>u</del><ins>i</ins>te<del>&gt;</del></p></div>',
  );
  assert.match(page.answerDifferenceMarkup('estou a procura de', 'Estou à procura de...'), /<p class="write-almost">Almost — check the accents<\/p><\/div>$/);
});
