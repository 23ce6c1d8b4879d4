import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeBase64Url, encodeBase64Url } from '../../../src/app/codec/base64url.js';
import {
  decodeShareText, encodeShareText, holdsAudioNotInLink, isSitePatchId, maxShareTextLength, shareLink,
} from '../../../src/app/codec/shareText.js';

const withStreams = { useStreams: true };
const withLibrary = { useStreams: false };

// Bytes 0xfb 0xff 0xfe encode to "-__-": the characters that would be "+" and "/" in plain base64.
const document = {
  format: 'veskmurl.patch', version: 2, seed: 3, meta: { title: 'Ünïcødé ♪ \u{1F3B9}' },
  blocks: Array.from({ length: 40 }, (_, i) => ({ id: `b${i}`, type: 'source.tone', x: i * 1.5, y: 2 - i, params: { transpose: i % 12 } })),
};

test('base64url round trips every length and refuses what is not base64url', () => {
  for (let n = 0; n < 70; n++) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + n * 31) & 255);
    const text = encodeBase64Url(bytes);
    assert.equal(text, Buffer.from(bytes).toString('base64url'));
    assert.deepEqual(decodeBase64Url(text), bytes);
    if (n % 3) assert.deepEqual(decodeBase64Url(Buffer.from(bytes).toString('base64')?.replace(/\+/g, '-').replace(/\//g, '_')), bytes, 'padded');
  }
  assert.equal(encodeBase64Url(Uint8Array.of(0xfb, 0xff, 0xfe)), '-__-');
  for (const bad of ['a', 'ab+c', 'ab/c', 'ab c', 'abc==', 'ab=c', 'é']) assert.equal(decodeBase64Url(bad), null, bad);
});

const patchesDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../patches');
const shippedPatches = fs.readdirSync(patchesDir).map((f) => JSON.parse(fs.readFileSync(path.join(patchesDir, f), 'utf8')));

test('share texts round trip through both compressors and hold no +, / or =', async () => {
  for (const patch of shippedPatches) assert.deepEqual(await decodeShareText(await encodeShareText(patch)), patch);
  for (const encodeWith of [withStreams, withLibrary]) {
    const text = await encodeShareText(document, encodeWith);
    assert.match(text, /^p[A-Za-z0-9_-]+$/);
    for (const decodeWith of [withStreams, withLibrary]) assert.deepEqual(await decodeShareText(text, decodeWith), document);
  }
});

const shareOf = (value) => `p${deflateRawSync(Buffer.from(typeof value === 'string' ? value : JSON.stringify(value))).toString('base64url')}`;

test('unreadable share texts decode to null', async () => {
  const bigButSmallText = shareOf(`{"format":"veskmurl.patch","blocks":[],"pad":"${' '.repeat(16 * 1024 * 1024)}"}`);
  assert.ok(bigButSmallText.length < 100_000);
  const cases = [
    ['not starting with p', shareOf(document).slice(1)],
    ['invalid base64url', 'p@@@'],
    ['not deflate', `p${Buffer.from('plain text here').toString('base64url')}`],
    ['truncated deflate', shareOf(document).slice(0, 40)],
    ['an array', shareOf([document])],
    ['another format', shareOf({ ...document, format: 'other' })],
    ['no format', shareOf({ blocks: [] })],
    ['no blocks array', shareOf({ format: 'veskmurl.patch', blocks: 'none' })],
    ['not JSON', shareOf('{"format": ')],
    ['not UTF-8', `p${deflateRawSync(Buffer.from([0x7b, 0xff, 0x7d])).toString('base64url')}`],
    ['inflating past 16 MiB', bigButSmallText],
    ['over 1 MiB of text', `p${'A'.repeat(maxShareTextLength)}`],
    ['not a text', 42],
  ];
  for (const options of [withStreams, withLibrary]) {
    for (const [name, text] of cases) assert.equal(await decodeShareText(text, options), null, `${name} (${options.useStreams})`);
  }
  // Just under the size limit still reads.
  const nearLimit = shareOf(`{"format":"veskmurl.patch","blocks":[],"pad":"${' '.repeat(16 * 1024 * 1024 - 60)}"}`);
  for (const options of [withStreams, withLibrary]) assert.equal((await decodeShareText(nearLimit, options))?.format, 'veskmurl.patch');
});

test('site ids, links and the audio warning', () => {
  assert.ok(isSitePatchId('A1b2C3d4E5'));
  for (const bad of ['p1b2C3d4E5', 'A1b2C3d4E', 'A1b2C3d4E56', 'A1b2C3d4E-']) assert.ok(!isSitePatchId(bad), bad);
  assert.equal(shareLink('https://site.example/', 'pAbc', 'My song & more'), 'https://site.example/?c=pAbc&t=My%20song%20%26%20more');
  assert.ok(!holdsAudioNotInLink(document));
  assert.ok(holdsAudioNotInLink({ blocks: [{ type: 'source.recorder' }] }));
  assert.ok(holdsAudioNotInLink({ blocks: [], macros: [{ block: 's', blocks: [{ type: 'source.sample', params: { track: 'file:x.wav' } }] }] }));
  assert.ok(!holdsAudioNotInLink({ blocks: [{ type: 'source.sample', params: { track: 'freesound:12' } }] }));
});
