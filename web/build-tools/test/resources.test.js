// The embedded resources' naming rules and the generator of the BinaryData sources.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { orderPageFiles, resourceHash, resourceIdentifier } from '../resource-names.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const generator = path.join(here, '..', 'make-resources.js');

test('identifiers drop what is not a letter, digit or underscore and turn dots into underscores', () => {
  const cases = [
    ['index.html', 'index_html'],
    ['__vite-browser-external-CAminA8T.js', '__vitebrowserexternalCAminA8T_js'],
    ['blocks.gen-1IsnkuPv.js', 'blocks_gen1IsnkuPv_js'],
    ['browserAll-BrMg41w_.js', 'browserAllBrMg41w__js'],
    ['getTextureBatchBindGroup-wkpG-iUi.js', 'getTextureBatchBindGroupwkpGiUi_js'],
    ['mediabunny-aac-encoder-Bwatg2-e.js', 'mediabunnyaacencoderBwatg2e_js'],
    ['processor-_QTvtr9Z.js', 'processor_QTvtr9Z_js'],
    ['Merriweather-Sans-300italic.woff2', 'MerriweatherSans300italic_woff2'],
    ['plugin-start.patch.json', 'pluginstart_patch_json'],
    ['04-rotating-sequencer.veskmurl', '_04rotatingsequencer_veskmurl'],
    ['NOTICE.txt', 'NOTICE_txt'],
    ['-9.js', '_9_js'],
  ];
  for (const [name, id] of cases) assert.equal(resourceIdentifier(name), id, name);
});

test('the lookup hash is 31 * h + c over signed bytes, modulo 2^32', () => {
  const reference = (s) => {
    let h = 0n;
    for (const byte of Buffer.from(s, 'utf8')) h = (31n * h + BigInt(byte >= 128 ? byte - 256 : byte)) & 0xffffffffn;
    return Number(h);
  };
  for (const id of ['', 'a', 'index_html', '_04rotatingsequencer_veskmurl', 'x'.repeat(40), 'caf\u00e9']) {
    assert.equal(resourceHash(id), reference(id), id);
  }
  assert.equal(resourceHash('a'), 97);
  assert.equal(resourceHash('\u00e9'), ((31 * -61 + -87) >>> 0));
});

test('the shell comes first, then scripts and stylesheets, then the rest, each by byte order', () => {
  const names = ['fonts.woff2', 'main-x.js', 'index.html', 'CanvasPool-a.js', '__vite-b.js', 'main-a.css', 'blocks.gen-c.js', 'a.woff2'];
  const ordered = orderPageFiles(names.map((name) => ({ name }))).map((f) => f.name);
  assert.deepEqual(ordered, ['index.html', 'CanvasPool-a.js', '__vite-b.js', 'blocks.gen-c.js', 'main-a.css', 'main-x.js', 'a.woff2', 'fonts.woff2']);
});

test('the generator lists every page file, the stand-in module and the extra files in order', (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'resources-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const page = path.join(dir, 'page');
  mkdirSync(path.join(page, 'assets'), { recursive: true });
  mkdirSync(path.join(page, 'fonts'));
  writeFileSync(path.join(page, 'index.html'), '<!doctype html>');
  writeFileSync(path.join(page, 'assets', 'main-abc.js'), 'export {}');
  writeFileSync(path.join(page, 'fonts', 'F-200.woff2'), Buffer.from([1, 2, 3]));
  writeFileSync(path.join(dir, 'start.json'), '{}');
  const out = path.join(dir, 'out');

  execFileSync(process.execPath, [generator, '--out', out, '--page', page, '--file', `plugin-start.patch.json=${path.join(dir, 'start.json')}`]);
  const listing = readFileSync(path.join(out, 'resources.txt'), 'utf8').trim().split('\n');
  assert.deepEqual(listing, ['index.html\t15', 'main-abc.js\t9', 'F-200.woff2\t3', 'veskmurl.wasm\t41', 'plugin-start.patch.json\t2']);

  const source = readFileSync(path.join(out, 'BinaryData.cpp'), 'utf8');
  assert.match(source, /extern const int namedResourceListSize = 5;/);
  assert.match(source, /"index_html",\s*"mainabc_js",\s*"F200_woff2",\s*"veskmurl_wasm",\s*"pluginstart_patch_json",/);
  assert.match(source, new RegExp(`case 0x${resourceHash('index_html').toString(16).padStart(8, '0')}u: numBytes = 15;`));
  const standIn = readFileSync(path.join(out, 'veskmurl_wasm.bin'));
  assert.ok(WebAssembly.validate(standIn), 'the stand-in module is valid WebAssembly');
  const instance = new WebAssembly.Instance(new WebAssembly.Module(standIn));
  assert.equal(instance.exports.add(2, 3), 5);

  // Writing the same sources again leaves them untouched, so nothing recompiles.
  const before = readFileSync(path.join(out, 'BinaryData.h'), 'utf8');
  execFileSync(process.execPath, [generator, '--out', out, '--page', page, '--file', `plugin-start.patch.json=${path.join(dir, 'start.json')}`]);
  assert.equal(readFileSync(path.join(out, 'BinaryData.h'), 'utf8'), before);
});

test('the generator refuses names that collide', (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'resources-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const page = path.join(dir, 'page');
  mkdirSync(path.join(page, 'a'), { recursive: true });
  mkdirSync(path.join(page, 'b'));
  writeFileSync(path.join(page, 'a', 'same.js'), '1');
  writeFileSync(path.join(page, 'b', 'same.js'), '2');
  const twice = spawnSync(process.execPath, [generator, '--out', path.join(dir, 'out'), '--page', page], { encoding: 'utf8' });
  assert.equal(twice.status, 1);
  assert.match(twice.stderr, /two resources are named same\.js/);

  rmSync(path.join(page, 'b'), { recursive: true });
  writeFileSync(path.join(page, 'a', 'x-y.js'), '1');
  writeFileSync(path.join(page, 'a', 'xy.js'), '2');
  const sameId = spawnSync(process.execPath, [generator, '--out', path.join(dir, 'out'), '--page', page], { encoding: 'utf8' });
  assert.equal(sameId.status, 1);
  assert.match(sameId.stderr, /share the identifier xy_js/);
});
