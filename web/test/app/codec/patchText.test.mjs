import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  fingerprint, patchFileName, patchTitle, readPatchText, titleFromFileName, unreadablePatchMessage,
} from '../../../src/app/codec/patchText.js';
import { convertComposition } from '../../../src/app/codec/composition.js';
import { cases as corpusCases } from '../../../../tests/wasm/corpus.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

test('current documents read with and without "format"; anything else is refused', () => {
  assert.deepEqual(readPatchText('{"blocks": []}'), { blocks: [] });
  for (const text of ['{"format": "other", "blocks": []}', '{"format": "veskmurl.patch"}', '{"blocks": {}}',
    '[]', '"text"', 'null', '{"blocks": [', '', '[[[[' + '['.repeat(70) + ']'.repeat(74)]) {
    assert.equal(readPatchText(text), null, text);
  }
});

test('blocks that are not objects with a text type are dropped, other keys kept', () => {
  const doc = readPatchText(JSON.stringify({
    format: 'veskmurl.patch', tempo: 90, extra: { a: 1 },
    blocks: [{ id: 'a', type: 'source.tone' }, 3, null, { id: 'b' }, { id: 'c', type: 5 }, { id: 'd', type: 'x.unknown' }],
  }));
  assert.deepEqual(doc.blocks.map((b) => b.id), ['a', 'd']);
  assert.equal(doc.tempo, 90);
  assert.deepEqual(doc.extra, { a: 1 });
});

test('every shipped patch and every identity-corpus patch reads back equal to itself', () => {
  const dir = path.join(webRoot, 'patches');
  const documents = fs.readdirSync(dir).map((f) => [f, JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8'))]);
  for (const c of corpusCases) documents.push([c.name, c.patch]);
  for (const [name, doc] of documents) assert.deepEqual(readPatchText(JSON.stringify(doc)), doc, name);
});

test('titles and file stems', () => {
  assert.equal(patchTitle({ meta: { title: '  Night Drive ' } }, 'file'), 'Night Drive');
  assert.equal(patchTitle({ meta: { title: '   ' } }, 'file'), 'file');
  assert.equal(patchTitle({ meta: { title: 7 } }, 'file'), 'file');
  assert.equal(patchTitle({}, 'file'), 'file');
  assert.equal(titleFromFileName('Song.VeskMurl'), 'Song');
  assert.equal(titleFromFileName('Song.json'), 'Song');
  assert.equal(titleFromFileName('Song.txt'), 'Song.txt');
  assert.equal(unreadablePatchMessage('Song.veskmurl'), "Song.veskmurl couldn't be read as a VeskMurl patch.");
  const cases = [
    ['../..//\\..', 'Untitled'],
    ['', 'Untitled'],
    ['a/b\\c:d*e?f"g<h>i|j\u0001k\tl', 'abcdefghijkl'],
    ['...hidden', 'hidden'],
    ['  spaced  ', 'spaced'],
    ['x'.repeat(70), 'x'.repeat(64)],
    ['\u{1F3B9}'.repeat(65), '\u{1F3B9}'.repeat(64)],
  ];
  for (const [title, stem] of cases) assert.equal(patchFileName(title), stem, title);
});

const v1Document = {
  ZoomLevel: 1.5, DragOffset: { x: 3, y: -2 }, ColorThemeNo: 4,
  Composition: [
    { Id: 7, Type: 'ToneSource', ZIndex: 2, Position: { x: 1, y: 2 }, Params: { transpose: 5, waveform: 1, nope: 3, fine: 'x' },
      Effects: [{ Id: 9, Type: 'Gain', Position: { x: 4, y: 5 }, Params: { gain: -6 } }] },
    { Id: 3, Type: 'Delay', ZIndex: 1, Position: { x: 0, y: 0 }, Params: { sync: true } },
    { Id: 9, Type: 'Chomp', Position: { x: 9, y: 9 } },
  ],
};

test('first-version documents convert types, params, keys and order', () => {
  const { patch, view, v1Ids } = convertComposition(v1Document);
  assert.deepEqual(patch, {
    format: 'veskmurl.patch', version: 2, seed: 1,
    blocks: [
      { id: 'v1-9', type: 'fx.volume', x: 4, y: 5, params: { gain: -6 } },
      { id: 'v1-3', type: 'fx.stereo-delay', x: 0, y: 0, params: { sync: true } },
      { id: 'v1-7', type: 'source.tone', x: 1, y: 2, params: { transpose: 5, waveform: 1 } },
    ],
  });
  assert.deepEqual(view, { zoom: 1.5, drag: { x: 3, y: -2 }, theme: 4 });
  assert.deepEqual(v1Ids, { 'v1-9': 9, 'v1-3': 3, 'v1-7': 7 });
  assert.deepEqual(readPatchText(JSON.stringify(v1Document)), patch);
  assert.deepEqual(convertComposition({ Composition: [] }).view, { zoom: 1, drag: { x: 0, y: 0 }, theme: 0 });
});

test('a first-version document with an unknown type is unreadable as a whole', () => {
  const doc = { Composition: [...v1Document.Composition, { Id: 11, Type: 'Theremin' }] };
  assert.throws(() => convertComposition(doc), /unknown v1 block type Theremin/);
  assert.equal(readPatchText(JSON.stringify(doc)), null);
});

test('the fingerprint ignores runtime toggle state, views, seed, refs and sources only', () => {
  const base = {
    tempo: 120, seed: 4, refs: { r: {} }, view: { x: 1, y: 1, zoom: 1 },
    blocks: [{ id: 't', type: 'power.toggle', x: 0, y: 0, params: { logic: 1 } }],
    macros: [{ block: 's', view: { x: 0, y: 0, zoom: 2 }, blocks: [{ id: 'u', type: 'power.toggle', params: { logic: 0 } }] }],
  };
  const same = structuredClone(base);
  Object.assign(same, { seed: 9, refs: {}, view: undefined, sources: [{ id: 'x', blocks: [] }] });
  same.blocks[0].params.logic = 0;
  same.macros[0].view = { x: 5, y: 5, zoom: 1 };
  same.macros[0].blocks[0].params.logic = 1;
  assert.equal(fingerprint(same), fingerprint(base));
  assert.equal(fingerprint({ blocks: [{ b: 1, a: 2 }] }), fingerprint({ blocks: [{ a: 2, b: 1 }] }));

  const moved = structuredClone(base);
  moved.blocks[0].x = 1;
  assert.notEqual(fingerprint(moved), fingerprint(base));
  assert.notEqual(fingerprint({ ...base, tempo: 121 }), fingerprint(base));
  assert.equal(fingerprint({ blocks: [] }), '[[],null]');
  assert.equal(fingerprint({ blocks: [], labels: [], macros: [] }), '[[],null]');
  assert.equal(fingerprint({ blocks: [], labels: [{ id: 'l', text: 'a' }] }), '[[],null,[{"id":"l","text":"a"}]]');
});
