// The translation table and its lookup, as loaded by the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startPageEnv, WITHOUT_VIEWS } from './harness.mjs';

const KEYS = [
  'card.label.de', 'card.label.en', 'card.label.fr', 'card.label.it',
  'page.decks.title', 'page.trainer.all', 'page.decks.loading', 'page.decks.empty',
  'page.decks.empty_hint', 'page.decks.stats_btn', 'page.decks.info_btn',
  'page.trainer.loading', 'page.trainer.error', 'page.trainer.cards_available',
  'page.trainer.session_finished', 'page.trainer.session_done_msg',
  'page.trainer.back_to_overview', 'page.trainer.again', 'page.trainer.done',
  'page.trainer.wrong_btn', 'page.trainer.right_btn', 'page.trainer.choose_mode',
  'page.trainer.abort', 'page.trainer.mode_flash', 'page.trainer.mode_write',
  'page.trainer.write_placeholder', 'page.trainer.check_btn', 'page.trainer.write_correct',
  'page.trainer.write_wrong', 'page.trainer.write_next', 'page.trainer.save_to_list',
  'page.trainer.remove_from_list', 'page.stats.loading', 'page.stats.error', 'page.stats.total',
  'page.stats.due', 'page.stats.learned', 'page.stats.in_progress',
  'page.stats.level_distribution', 'page.stats.learn_now', 'page.stats.level_new',
  'page.stats.level_1min', 'page.stats.level_10min', 'page.stats.level_1day',
  'page.stats.level_4days', 'page.stats.level_mastered', 'common.back', 'common.cancel',
  'common.confirm', 'account.settings', 'account.help', 'page.settings.title',
  'page.settings.sound', 'page.settings.sound_desc', 'page.settings.window_size',
  'page.settings.window_size_desc', 'page.settings.window_size_default', 'page.streak.tooltip',
  'page.settings.reset_btn', 'page.settings.reset_confirm', 'update.available',
  'update.download_btn', 'update.downloading', 'common.close', 'page.trainer.play',
  'page.trainer.play_slow', 'page.decks.move_up', 'page.decks.move_down',
  'page.trainer.undo', 'page.trainer.undo_hint', 'page.trainer.turn_card',
  'page.trainer.write_diff', 'page.trainer.write_almost',
  // The settings view's progress section.
  'page.settings.progress_title', 'page.settings.export',
  'page.settings.export_desc', 'page.settings.export_btn', 'page.settings.export_title',
  'page.settings.export_done', 'page.settings.import', 'page.settings.import_desc',
  'page.settings.import_btn', 'page.settings.import_title', 'page.settings.import_phrases',
  'page.settings.import_sessions', 'page.settings.import_words', 'page.settings.import_exported',
  'page.settings.import_merge_desc', 'page.settings.import_replace_desc',
  'page.settings.import_merge', 'page.settings.import_replace', 'page.settings.import_done',
  'page.settings.import_too_large', 'page.settings.import_not_utf8', 'page.settings.import_not_export',
  'page.settings.import_version', 'page.settings.import_damaged', 'page.settings.transfer_failed',
  'page.settings.backups', 'page.settings.backups_desc', 'page.settings.backups_none',
  'page.settings.backup_entry', 'page.settings.backup_entry_one', 'page.settings.restore_btn',
  'page.settings.restore_confirm', 'page.settings.restore_done', 'page.settings.backup_unreadable',
  // The first start, the recording switch and the keys popup.
  'page.decks.for_deck', 'page.settings.autoplay', 'page.settings.autoplay_desc', 'keys.title',
  'keys.turn', 'keys.wrong', 'keys.right', 'keys.undo', 'keys.check', 'keys.show', 'keys.close',
  'keys.space', 'keys.enter', 'keys.ctrl',
  // Why an update failed.
  'update.failed', 'update.failed_folder', 'update.failed_signature', 'update.failed_download',
];

const NBSP = '\u00a0';

// Texts whose exact characters matter: no-break spaces, ellipses, dashes,
// marks, emoji, typographic apostrophes, markup and the one placeholder.
const SPOT_CHECKS = [
  ['fr', 'page.trainer.session_finished', `🎯 Session terminée${NBSP}!`],
  ['fr', 'page.trainer.session_done_msg', `Bien joué${NBSP}! Toutes les cartes ont été révisées.`],
  ['fr', 'page.streak.tooltip', `Série quotidienne${NBSP}:`],
  ['fr', 'update.available', 'Mise à jour {version} disponible !'],
  ['fr', 'page.trainer.write_correct', '✓ Correct!'],
  ['fr', 'page.trainer.mode_write', 'Exercice d’écriture'],
  ['fr', 'page.trainer.write_diff', `Votre réponse, corrigée${NBSP}:`],
  ['de', 'page.decks.loading', 'Lade Decks…'],
  ['de', 'page.trainer.write_wrong', '✗ Falsch – Richtig:'],
  ['de', 'page.decks.empty_hint',
    'Keine Decks gefunden. Lege JSON-Dateien im Ordner <code>data/flashcards/</code> an.'],
  ['en', 'update.downloading', 'Downloading…'],
  ['en', 'page.streak.tooltip', 'Day streak:'],
  ['en', 'page.trainer.right_btn', 'Correct (Enter)'],
  ['it', 'page.trainer.right_btn', 'Giusto (Invio)'],
  ['it', 'page.settings.reset_confirm',
    'Cancellare TUTTI i progressi, impostazioni e serie? Questo non può essere annullato.'],
  ['de', 'account.settings', 'Einstellungen'],
  ['it', 'page.stats.level_mastered', 'Appreso'],
  ['fr', 'page.decks.for_deck', `{action}${NBSP}: {title}`],
];


let env;
let page;
before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage('', { replace: WITHOUT_VIEWS }));
});
after(() => env.close());

function lookUp(lang, keys) {
  return page.evaluate(([lang, keys]) => {
    localStorage.setItem(STORAGE_KEYS.LANG, lang);
    return keys.map((key) => __(key));
  }, [lang, keys]);
}

describe('translation table', () => {
  test('the four languages, their names and flags', async () => {
    const tables = await page.evaluate(() => ({ SUPPORTED_LANGS, LANG_NAMES, LANG_FLAGS }));
    assert.deepEqual(tables, {
      SUPPORTED_LANGS: ['en', 'de', 'fr', 'it'],
      LANG_NAMES: { en: 'English', de: 'Deutsch', fr: 'Français', it: 'Italiano' },
      LANG_FLAGS: { en: '🇬🇧', de: '🇩🇪', fr: '🇫🇷', it: '🇮🇹' },
    });
  });

  for (const lang of ['en', 'de', 'fr', 'it']) {
    test(`${lang} holds exactly the ${KEYS.length} keys, each with its own non-empty text`, async () => {
      const own = await page.evaluate((lang) => TRANSLATIONS[lang], lang);
      assert.deepEqual(Object.keys(own).sort(), [...KEYS].sort());
      assert.equal(Object.keys(own).length, KEYS.length);
      const looked = await lookUp(lang, KEYS);
      KEYS.forEach((key, i) => {
        assert.ok(own[key].length > 0, `${lang} ${key} is empty`);
        assert.equal(looked[i], own[key], `${lang} ${key} does not come from its own table`);
      });
    });
  }

  for (const [lang, key, text] of SPOT_CHECKS) {
    test(`${lang} ${key} is exact`, async () => {
      assert.deepEqual(await lookUp(lang, [key]), [text]);
    });
  }
});

describe('lookup', () => {
  const cases = [
    { name: 'no stored language reads German', stored: null, key: 'common.back', text: 'Zurück' },
    { name: 'an empty stored language reads German', stored: '', key: 'common.back', text: 'Zurück' },
    { name: 'an unknown code falls back to English', stored: 'pt', key: 'common.back', text: 'Back' },
    { name: 'a key no language holds comes back as itself', stored: 'fr', key: 'no.such.key', text: 'no.such.key' },
    { name: 'a key of the object prototype is no text', stored: 'en', key: 'constructor', text: 'constructor' },
  ];
  for (const { name, stored, key, text } of cases) {
    test(name, async () => {
      const result = await page.evaluate(([stored, key]) => {
        if (stored === null) localStorage.removeItem(STORAGE_KEYS.LANG);
        else localStorage.setItem(STORAGE_KEYS.LANG, stored);
        return __(key);
      }, [stored, key]);
      assert.equal(result, text);
    });
  }

  test('the card label of the current language is found by composing its key', async () => {
    const labels = await page.evaluate(() => SUPPORTED_LANGS.map((lang) => {
      localStorage.setItem(STORAGE_KEYS.LANG, lang);
      return __('card.label.' + getLang());
    }));
    assert.deepEqual(labels, ['English', 'Deutsch', 'Français', 'Italiano']);
  });

  const flags = [
    { lang: 'fr', flag: '🇫🇷' },
    { lang: 'it', flag: '🇮🇹' },
    { lang: 'xx', flag: '🇩🇪' },
  ];
  for (const { lang, flag } of flags) {
    test(`setLang('${lang}') stores it, sets the root language and shows ${flag}`, async () => {
      const state = await page.evaluate((lang) => {
        setLang(lang);
        return [
          localStorage.getItem(STORAGE_KEYS.LANG),
          document.documentElement.lang,
          document.getElementById('current-flag').textContent,
          getLang(),
        ];
      }, lang);
      assert.deepEqual(state, [lang, lang, flag, lang]);
    });
  }
});
