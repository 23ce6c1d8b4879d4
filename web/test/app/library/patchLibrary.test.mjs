import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PatchLibrary, pickedFileView, savedDetail, trashRefusedMessage } from '../../../src/app/library/patchLibrary.js';
import { noPresetsMessage, presetsFrom } from '../../../src/app/library/presets.js';

const patchesDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../patches');
const rotating = fs.readFileSync(path.join(patchesDir, '04-rotating-sequencer.veskmurl'), 'utf8');
const doc = (blocks, extra = {}) => ({ format: 'veskmurl.patch', version: 2, blocks, ...extra });
const tone = { id: 't', type: 'source.tone', x: 0, y: 0, params: {} };

// A library over a scripted native side: answers[name] is the answer payload (or a function of the
// request payload); anything unlisted is unanswered (null, as after a time-out).
function libraryWith({ answers = {}, scene = doc([]), presets = presetsFrom({ '04-rotating-sequencer.veskmurl': rotating }) } = {}) {
  const log = { requests: [], applied: [], titles: [], messages: [] };
  let saved = '';
  const host = {
    scene,
    request: async (name, payload) => {
      log.requests.push([name, payload]);
      const answer = answers[name];
      return typeof answer === 'function' ? answer(payload) : answer ?? null;
    },
    emit: (name, payload) => log.requests.push([name, payload]),
    presets,
    apply: (document, mode) => {
      log.applied.push([document, mode]);
      if (mode === 'open') host.scene = document;
      return false;
    },
    exportDocument: () => host.scene,
    saved: { get: () => saved, set: (v) => { saved = v; } },
    setTitle: (title) => log.titles.push(title),
    message: (text, seconds) => log.messages.push([text, seconds]),
  };
  return { library: new PatchLibrary(host), host, log };
}

test('presets sort by file name and take their titles from the document, else the file name', () => {
  const presets = presetsFrom({
    '../../../patches/06-b.veskmurl': JSON.stringify(doc([], { meta: { title: '  Self Playing Scene ' } })),
    '../../../patches/04-rotating-sequencer.veskmurl': rotating,
    '../../../patches/01-a.veskmurl': JSON.stringify(doc([], { meta: { title: ' ' } })),
  });
  assert.deepEqual(presets.map((p) => [p.file, p.name]), [
    ['01-a.veskmurl', '01-a'], ['04-rotating-sequencer.veskmurl', 'Rotating Sequencer'], ['06-b.veskmurl', 'Self Playing Scene']]);
  assert.throws(() => presetsFrom({}), { message: noPresetsMessage });
  assert.throws(() => presetsFrom({ '02-x.veskmurl': '{"blocks": 3}' }), /02-x\.veskmurl/);
});

test('the six presets of the page, when all are there', (t) => {
  const files = fs.readdirSync(patchesDir).filter((f) => /^0.*\.veskmurl$/.test(f));
  if (files.length < 6) {
    t.skip(`only ${files.length} preset files so far`);
    return;
  }
  const presets = presetsFrom(Object.fromEntries(files.map((f) => [f, fs.readFileSync(path.join(patchesDir, f), 'utf8')])));
  assert.deepEqual(presets.map((p) => p.name), ['Computer Keys + 2 Tones', 'MIDI Keys + 2 Tones', 'Microphone + Recorder',
    'Rotating Sequencer', 'Step Sequencer', 'Self Playing Scene']);
});

test('the list is the extra sources, then the folder files as the native side sent them, then the presets', async () => {
  const { library, log } = libraryWith({
    answers: {
      vm_patchList: {
        items: [
          { name: 'Newer', path: '/m/Newer.veskmurl', modified: Date.UTC(2026, 11, 20, 12) },
          { name: 'Older', path: '/m/Older.veskmurl', modified: Date.UTC(2025, 0, 2) },
          { name: 'no path' }, 'junk',
          { path: '/m/Untitled one.veskmurl' },
        ],
      },
    },
  });
  library.addSource({ key: 'acct', list: async () => [{ name: 'Site save', detail: 'Saved 1 Jan 2026', key: 'acct:abc', removable: true }] });
  library.addSource({ key: 'broken', list: async () => { throw new Error('offline'); } });
  const items = await library.listPatches();
  assert.deepEqual(items.map((i) => [i.key, i.name, i.detail, i.removable]), [
    ['acct:abc', 'Site save', 'Saved 1 Jan 2026', true],
    ['file:/m/Newer.veskmurl', 'Newer', 'Saved 20 Dec 2026', true],
    ['file:/m/Older.veskmurl', 'Older', 'Saved 2 Jan 2025', true],
    ['file:/m/Untitled one.veskmurl', 'Untitled one', '', true],
    ['preset:04-rotating-sequencer.veskmurl', 'Rotating Sequencer', 'Preset', false],
  ]);
  assert.deepEqual(log.requests, [['vm_patchList', {}]]);
  // No answer: no files, the presets still.
  const unanswered = libraryWith().library;
  assert.deepEqual((await unanswered.listPatches()).map((i) => i.key), ['preset:04-rotating-sequencer.veskmurl']);
  assert.equal(savedDetail(Date.UTC(2026, 4, 7, 12)), 'Saved 7 May 2026');
});

test('unsaved changes: blocks whose fingerprint differs from the one last opened or saved', async () => {
  const toggle = (logic) => ({ id: 'g', type: 'power.toggle', x: 1, y: 0, params: { logic } });
  const answers = { vm_patchSave: { ok: true, path: '/m/x.veskmurl', req: 1 } };
  const { library, host } = libraryWith({ answers, scene: doc([]) });
  assert.equal(library.isDirty(), false, 'an empty scene has nothing to lose');
  host.scene = doc([tone, toggle(0)]);
  assert.equal(library.isDirty(), true, 'a scene with blocks starts unsaved');
  assert.deepEqual(await library.savePatch('Bells / Whistles'), { ok: true, failed: false });
  assert.equal(library.isDirty(), false);
  host.scene = doc([tone, toggle(1)], { seed: 9, view: { x: 3, y: 0, zoom: 2 } });
  assert.equal(library.isDirty(), false, 'a toggle state, the seed or the view are no changes');
  host.scene = doc([{ ...tone, x: 1 }, toggle(1)]);
  assert.equal(library.isDirty(), true);
});

test('a save says whether it failed: a cancelled dialog is no failure, an unanswered or refused write is', async () => {
  const cases = [
    [{ ok: false, path: '', cancelled: true }, { ok: false, failed: false }],
    [{ ok: false, path: '', cancelled: false }, { ok: false, failed: true }],
    [{ ok: false, path: '' }, { ok: false, failed: false }],
    [undefined, { ok: false, failed: true }],
  ];
  for (const [answer, expected] of cases) {
    const { library, log } = libraryWith({ answers: { vm_patchSave: answer }, scene: doc([tone]) });
    assert.deepEqual(await library.savePatch('a:b'), expected, JSON.stringify(answer));
    assert.deepEqual(log.requests, [['vm_patchSave', { name: 'ab', title: 'a:b' }]]);
    assert.equal(library.isDirty(), true, 'nothing was saved');
  }
});

test('opening a folder file reads it in full first: unanswered is false, unreadable a message, readable applied with its title', async () => {
  const file = { key: 'file:/m/Song.veskmurl', path: '/m/Song.veskmurl', name: 'Song', removable: true };
  const reading = (text, extra = {}) => ({ vm_patchRead: { text, name: 'Song', file: 'Song.veskmurl', ...extra } });
  let { library, log } = libraryWith();
  assert.equal(await library.openPatch(file, 'open'), false);
  assert.deepEqual(log.requests, [['vm_patchRead', { path: '/m/Song.veskmurl' }]]);
  ({ library, log } = libraryWith({ answers: reading('{"blocks": [') }));
  assert.equal(await library.openPatch(file, 'open'), "Song.veskmurl couldn't be read as a VeskMurl patch.");
  assert.deepEqual(log.applied, []);
  ({ library, log } = libraryWith({ answers: reading(JSON.stringify(doc([tone]))) }));
  assert.equal(await library.openPatch(file, 'open'), true);
  assert.deepEqual(log.titles, ['Song'], 'no title in the document: the answer\'s name');
  assert.equal(library.isDirty(), false, 'what was opened counts as saved');
  ({ library, log } = libraryWith({ answers: reading(JSON.stringify(doc([tone], { meta: { title: 'Bells' } }))) }));
  assert.equal(await library.openPatch(file, 'insert'), true);
  assert.equal(log.applied[0][1], 'insert');
  assert.deepEqual(log.titles, [], 'an insert keeps the panel\'s title');
  assert.equal(await library.openPatch({ key: 'preset:04-rotating-sequencer.veskmurl' }, 'open'), true);
  assert.deepEqual(log.titles, ['Rotating Sequencer']);
  assert.equal(await library.openPatch({ key: 'elsewhere:1' }, 'open'), false);
});

test('a picked file shows its title, else its file name without the ending, or why it cannot be read', () => {
  const cases = [
    [{ text: JSON.stringify(doc([], { meta: { title: 'Night' } })), name: 'n', file: 'n.veskmurl' }, { title: 'Night', fileName: 'n.veskmurl' }],
    [{ text: '{"blocks": []}', file: 'old song.JSON' }, { title: 'old song', fileName: 'old song.JSON' }],
    [{ text: '{"blocks": []}', name: 'Drum Loop', file: 'Drum Loop.veskmurl' }, { title: 'Drum Loop', fileName: 'Drum Loop.veskmurl' }],
    [{ text: '{"format": "other", "blocks": []}', file: 'x.json' }, { title: null, fileName: 'x.json', error: "x.json couldn't be read as a VeskMurl patch." }],
    [{ text: 5, file: 'y.veskmurl' }, { title: null, fileName: 'y.veskmurl', error: "y.veskmurl couldn't be read as a VeskMurl patch." }],
  ];
  for (const [payload, expected] of cases) {
    const { document, ...view } = pickedFileView(payload);
    assert.deepEqual(view, expected, payload.file);
    assert.equal(!!document, !expected.error);
  }
});

test('a folder file leaves only when the trash took it; presets are never removed', async () => {
  const file = { key: 'file:/m/a.veskmurl', path: '/m/a.veskmurl', removable: true };
  let { library, log } = libraryWith({ answers: { vm_patchDelete: { ok: false } } });
  assert.equal(await library.removePatch(file), false);
  assert.deepEqual(log.messages, [[trashRefusedMessage, 4]]);
  ({ library, log } = libraryWith({ answers: { vm_patchDelete: { ok: true } } }));
  assert.equal(await library.removePatch(file), true);
  assert.deepEqual(log.requests, [['vm_patchDelete', { path: '/m/a.veskmurl' }]]);
  assert.equal(await library.removePatch({ key: 'preset:04-rotating-sequencer.veskmurl', removable: false }), false);
  assert.equal(library.removeLine(file), 'This patch file will be moved to the Trash. Links you generated remain untouched.');
});
