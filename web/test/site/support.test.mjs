import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { cleanText } from '../../src/site/cleaning.js';
import { DiagnosticsBuffer } from '../../src/site/diagnostics.js';
import { buildSupportPatch } from '../../src/site/supportPatch.js';
import { SupportClient, fitToBudget, reportBudgetBytes, supportTexts, systemDescription } from '../../src/site/supportClient.js';
import { startFakeSite } from './fakeSite.mjs';

describe('cleaning diagnostic texts', () => {
  for (const [name, input, expected] of [
    ['a WAV file in a user folder', 'cannot decode /home/ann/Music/kick drum.wav', 'cannot decode [path] [sample]'],
    ['the root and temporary folders', 'at /root/x and /tmp/vm-1/a and /run/user/1000/b', 'at [path] and [path] and [path]'],
    ['the actual home folder', 'in /srv/people/ann/x.txt', 'in [path]'],
    ['a Windows drive path', 'open C:\\Users\\ann\\a.txt failed', 'open [path] failed'],
    ['addresses', 'fetch https://site.example/api?a=1 and blob:abc', 'fetch [url] and [url]'],
    ['credentials', 'Bearer abc.def token=xyz password: hunter2', '[credential] [credential] [credential]'],
    ['a raw account key', `key vmk_${'a'.repeat(30)} leaked`, 'key [credential] leaked'],
    ['a sample name and an e-mail address', 'loop.flac from ann@example.com', '[sample] from [email]'],
    ['control characters', 'a\u0000b\tc\u001bd', 'ab\tcd'],
    ['a non-text', 42, '[non-text diagnostic]'],
  ]) it(name, () => assert.equal(cleanText(input, { homes: ['/srv/people/ann'] }), expected));

  it('cuts to 512 characters', () => assert.equal(cleanText('x'.repeat(9000)).length, 512));
  it('a path in the middle of a word is left alone', () => assert.equal(cleanText('a/home/b'), 'a/home/b'));
});

describe('diagnostics buffer', () => {
  it('records errors, rejections and console errors, cleaned, keeping 100 within 15 minutes', () => {
    let clock = 1_000_000;
    const listeners = {};
    const printed = [];
    const con = { error: (...args) => printed.push(args) };
    const buffer = new DiagnosticsBuffer({ now: () => clock });
    buffer.install({ addEventListener: (name, fn) => { listeners[name] = fn; } }, con);
    con.error('failed to load', '/home/ann/a.wav', new Error('boom'), { x: 1 });
    listeners.error({ message: 'Uncaught at file:///x.js' });
    listeners.unhandledrejection({ reason: new Error('no answer') });
    assert.equal(printed.length, 1, 'the console still prints');
    assert.deepEqual(buffer.recent().map((e) => [e.kind, e.message]), [
      ['console', 'failed to load [path] boom [non-text diagnostic]'],
      ['error', 'Uncaught at [url]'],
      ['unhandledrejection', 'no answer'],
    ]);
    clock += 900001;
    for (let i = 0; i < 120; i += 1) con.error(`e${i}`);
    const recent = buffer.recent();
    assert.equal(recent.length, 100);
    assert.equal(recent[0].message, 'e20');
  });
});

describe('support patch', () => {
  const doc = {
    format: 'veskmurl.patch', version: 2, seed: 7, tempo: 120, labels: [{ text: 'secret' }],
    blocks: [
      { id: 'k1', type: 'source.sample', x: 2, y: 'no', params: { track: 'file:/home/ann/kick.wav', volume: 0.5, loop: true, trackName: 'kick.wav', bogus: 1 } },
      { id: 'k2', type: 'source.granular', x: 1, y: 1, params: { track: 'freesound:12345' } },
      { id: 'k3', type: 'source.tone', params: { waveform: 'saw_2' } },
      { id: 'k4', type: 'source.noise', params: { waveform: 'bad name!' } },
    ],
    connectionOrder: [['k1', 'k2'], ['k1', 'k1'], ['k2', 'gone'], ['k3'], ['k3', 'k1']],
  };

  it('keeps types, positions, plain values and freesound tracks; redacts local tracks', () => {
    const patch = buildSupportPatch(doc);
    assert.deepEqual(patch.blocks, [
      { id: 'b1', type: 'source.sample', x: 2, y: 0, params: { track: 'file:redacted', volume: 0.5, loop: true } },
      { id: 'b2', type: 'source.granular', x: 1, y: 1, params: { track: 'freesound:12345' } },
      { id: 'b3', type: 'source.tone', x: 0, y: 0, params: { waveform: 'saw_2' } },
      { id: 'b4', type: 'source.noise', x: 0, y: 0, params: {} },
    ]);
    assert.deepEqual(patch.connectionOrder, [['b1', 'b2'], ['b3', 'b1']]);
    assert.equal(patch.seed, 7);
    assert.equal(patch.tempo, 120);
    assert.equal('labels' in patch, false);
  });

  for (const [name, input, message] of [
    ['another format', { ...doc, format: 'x' }, 'Invalid support patch format'],
    ['too many blocks', { ...doc, blocks: Array(1025).fill(doc.blocks[2]) }, 'Invalid support patch'],
    ['an unknown type', { ...doc, blocks: [{ id: 'a', type: 'source.nope' }] }, 'Unknown block type'],
    ['over 64 KB', { ...doc, blocks: Array(1024).fill({ id: 'x', type: 'source.tone', x: 123456.789012, y: 123456.789012, params: { transpose: 0.123456789, fine: 0.123456789 } }) }, 'Support patch exceeds 64 KB'],
  ]) it(`fails on ${name}`, () => assert.throws(() => buildSupportPatch(input), { message }));
});

describe('system description', () => {
  it('merges the native fields, cleans texts and keeps only sane numbers', () => {
    const system = systemDescription({
      win: { innerWidth: 800, innerHeight: NaN, devicePixelRatio: 2 },
      nav: { platform: 'Linux x86_64', userAgent: 'Browser (/home/ann/.local)', hardwareConcurrency: 1e8 },
      native: { surface: 'standalone', host: 'Some Host', format: 'Standalone', sampleRate: 44100, bufferSize: -1, extra: 'x' },
    });
    assert.deepEqual(system, { surface: 'standalone', os: 'Linux x86_64', browser: 'Browser ([path]', format: 'Standalone', host: 'Some Host', sampleRate: 44100, width: 800, pixelRatio: 2 });
  });
});

describe('sending reports', () => {
  let site;
  before(async () => { site = await startFakeSite(); });
  after(() => site.close());
  beforeEach(() => {
    site.requests.length = 0;
    site.route('POST /api/support', { body: { id: '0123abcd-0000-4000-8000-00000000abcd' } });
  });
  const doc = { format: 'veskmurl.patch', version: 2, blocks: [{ id: 'k1', type: 'source.sample', params: { track: 'file:/home/ann/a.wav' } }] };
  const client = (extra = {}) => new SupportClient({
    site: site.base, nav: { onLine: true }, document: () => doc,
    diagnostics: { recent: () => [{ at: 1, kind: 'console', message: 'm' }] }, system: () => ({ os: 'Linux' }), ...extra,
  });

  it('posts the report with the trap field unchanged and answers the id', async () => {
    const c = client();
    const report = c.report('It crackles', 'ann@example.com', 'bug', true);
    assert.equal(await c.send(report, 'filled by a robot'), '0123abcd-0000-4000-8000-00000000abcd');
    const sent = site.find('POST', 'support')[0];
    assert.equal(sent.body.website, 'filled by a robot');
    assert.equal(sent.body.consent, false);
    assert.equal(sent.body.schema, 1);
    assert.equal(sent.body.version, '2.1.4');
    assert.match(sent.body.build, /^[0-9a-f]{12}$/);
    assert.equal(sent.body.patch.blocks[0].params.track, 'file:redacted');
    assert.deepEqual(sent.body.system, { os: 'Linux' });
    assert.equal(sent.headers.authorization, undefined);
    assert.equal(sent.headers.cookie, undefined);
  });

  it('without context sends no patch, diagnostics or system, even for a patch that cannot be built', async () => {
    const c = client({ document: () => ({ format: 'x' }) });
    assert.throws(() => c.report('m', '', 'bug', true), { message: 'Invalid support patch format' });
    const report = c.report('m', '', 'suggestion', false);
    assert.deepEqual([report.patch, report.diagnostics, report.system], [null, [], {}]);
  });

  it('maps failures to their texts', async () => {
    const c = client();
    const report = c.report('m', '', 'bug', false);
    for (const [answer, text] of [
      [{ status: 429 }, supportTexts.tooMany],
      [{ status: 500 }, supportTexts.failed],
      [{ body: { id: 'NOT-A-REPORT-ID' } }, supportTexts.failed],
      ['drop', supportTexts.failed],
    ]) {
      site.route('POST /api/support', answer);
      await assert.rejects(c.send(report), { message: text });
    }
    await assert.rejects(client({ nav: { onLine: false } }).send(report), { message: supportTexts.offline });
  });

  it('a body over the budget drops the patch, then the diagnostics, then the system description', () => {
    const base = { message: 'm', patch: { p: 'x'.repeat(70000) }, diagnostics: [{ message: 'y'.repeat(70000) }], system: { s: 'z'.repeat(100) } };
    const fitted = fitToBudget(base);
    assert.deepEqual([fitted.patch, fitted.diagnostics.length, fitted.system], [null, 1, base.system]);
    const tight = fitToBudget(base, 50);
    assert.deepEqual([tight.patch, tight.diagnostics, tight.system], [null, [], {}]);
  });

  it('a report over the budget reaches the site trimmed', async () => {
    const c = client({ diagnostics: { recent: () => Array.from({ length: 100 }, () => ({ at: 1, kind: 'console', message: 'x'.repeat(900) })) }, document: () => ({ ...doc, blocks: Array(600).fill(doc.blocks[0]) }) });
    await c.send(c.report('m', '', 'bug', true));
    const sent = site.find('POST', 'support')[0];
    assert.ok(sent.bytes <= reportBudgetBytes);
    assert.equal(sent.body.patch, null);
    assert.equal(sent.body.diagnostics.length, 100);
  });
});
