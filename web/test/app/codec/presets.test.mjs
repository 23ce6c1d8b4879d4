// The six presets the page offers: each a readable patch named by its title that the page's patch
// compiler takes without a warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { patchTitle, readPatchText, titleFromFileName } from '../../../src/app/codec/patchText.js';
import { compilePatch } from '../../../src/engine/compiler.js';

const patches = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../patches');

test('the presets read as documents with their titles and compile without warnings', () => {
  const files = fs.readdirSync(patches).filter((f) => /^0.*\.veskmurl$/.test(f)).sort();
  const titles = [];
  for (const file of files) {
    const text = fs.readFileSync(path.join(patches, file), 'utf8');
    const document = readPatchText(text);
    assert.ok(document, `${file} is not readable`);
    assert.deepEqual(document, JSON.parse(text), `${file} loses something when read`);
    assert.equal(document.format, 'veskmurl.patch', file);
    assert.equal(document.version, 2, file);
    titles.push(patchTitle(document, titleFromFileName(file)));
    assert.deepEqual(compilePatch(document).warnings, [], file);
  }
  assert.deepEqual(titles, ['Computer Keys + 2 Tones', 'MIDI Keys + 2 Tones', 'Microphone + Recorder',
    'Rotating Sequencer', 'Step Sequencer', 'Self Playing Scene']);
});
