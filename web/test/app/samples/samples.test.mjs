import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { GetWaveformFromBuffer, overviewFromStatus } from '../../../src/app/samples/overview.js';
import {
  cleanSearchText, durationText, randomSearchText, randomSearchWords, removedBefore, searchLengthLimit, searchResult,
} from '../../../src/app/samples/searchTexts.js';
import { applySampleStatus, missingTrackName, reversedRegion } from '../../../src/app/samples/sampleStatus.js';
import { UiBlock } from '../../../src/canvas/forms/UiBlock.js';

describe('overview peaks', () => {
  test('points take the largest absolute value of both channels, scaled so the loudest is 95 % of the way to 1', () => {
    const left = new Float32Array(400);
    const right = new Float32Array(400);
    left[0] = 0.25; // point 0 (frames 0..1 with 200 points)
    right[2] = -0.5; // point 1
    const peaks = GetWaveformFromBuffer({ channels: [left, right] }, 200, 95);
    const gain = (1 / 0.5 - 1) * 0.95 + 1;
    assert.equal(peaks.length, 200);
    assert.ok(Math.abs(peaks[0] - 0.25 * gain) < 1e-6);
    assert.ok(Math.abs(peaks[1] - 0.5 * gain) < 1e-6);
    assert.equal(peaks[2], 0);
  });

  test('quiet audio is not scaled up; the step skips frames within a point', () => {
    // 2000 frames, 200 points: 10 frames a point, a step of 1; 20000 frames: 100 a point, a step of 10.
    const quiet = new Float32Array(2000).fill(0.005);
    assert.ok(GetWaveformFromBuffer({ channels: [quiet] }).every((p) => Math.abs(p - 0.005) < 1e-9));
    const sparse = new Float32Array(20000);
    sparse[5] = 1; // between steps: never read
    sparse[110] = 1; // frame 100 + step 10
    const peaks = GetWaveformFromBuffer({ channels: [sparse] });
    assert.equal(peaks[0], 0);
    assert.equal(peaks[1], 1);
  });

  test('an empty buffer gives silent points; a status without preview or duration gives no overview', () => {
    assert.deepEqual(GetWaveformFromBuffer({ channels: [new Float32Array(0)] }, 4), [0, 0, 0, 0]);
    assert.equal(overviewFromStatus({ preview: [0.1] }), null);
    assert.equal(overviewFromStatus({ preview: [0.1], duration: 0 }), null);
    assert.equal(overviewFromStatus({ preview: 'x', duration: 2 }), null);
    const o = overviewFromStatus({ preview: [0.5, 'bad', 1], duration: 1.5 });
    assert.deepEqual([o.length, o.sampleRate, o.duration, [...o.channels[0]]], [3, 2, 1.5, [0.5, 0, 1]]);
  });
});

describe('search texts', () => {
  test('the input keeps letters, digits and spaces, at most 24 of them', () => {
    const cases = [
      ['dog/bark?', 'dogbark'],
      ['a.b,c#d"e\'f$g£h%i^j&k*l', 'abcdefghijkl'],
      ['m;n:o{p}q|r<s=t>u\\v@w`x+y~z(1)', 'mnopqrstuvwxyz1'],
      ['rain on a tin roof at night', 'rain on a tin roof at ni'],
      ['-_ ok', '-_ ok'],
    ];
    for (const [typed, kept] of cases) assert.equal(cleanSearchText(typed), kept, typed);
    assert.equal(removedBefore('a/b?c', 4), 2);
  });

  test('durations: minutes and seconds, hours from an hour on, a short sound at least a second', () => {
    const cases = [[3725, '1:02:05'], [62, '1:02'], [0.2, '0:01'], [0, '0:00'], [-3, '0:00'], [undefined, '0:00'], [3599.6, '1:00:00'], [59.4, '0:59'], [Infinity, '0:00'], [Number.NaN, '0:00'], ['3', '0:00']];
    for (const [seconds, text] of cases) assert.equal(durationText(seconds), text, String(seconds));
  });

  test('a result shows its title and user cut, upper case and capitalised, and keeps the sound', () => {
    const sound = { id: 42, name: 'x'.repeat(70), username: 'ann', duration: 3725, url: 'https://freesound.org/s/42/' };
    const r = searchResult(sound);
    assert.equal(r.Title, `${'X'.repeat(65)}...`);
    assert.equal(r.TitleShort, `${'X'.repeat(30)}...`);
    assert.equal(r.User, 'Ann · 1:02:05');
    assert.equal(r.UserShort, 'Ann');
    assert.equal(r.URI, 'freesound:42');
    assert.equal(r.Permalink, sound.url);
    assert.equal(r.Sound, sound);
    // Markup in a title stays text.
    assert.equal(searchResult({ name: '<b>hi</b>' }).Title, '<B>HI</B>');
  });

  test('random searches are two listed words; length limits by type', () => {
    assert.equal(randomSearchWords.length, 95);
    assert.equal(new Set(randomSearchWords).size, 95);
    for (const w of ['black', 'cream', 'cat', 'hound', 'valley', 'temple', 'rocket', 'crystal', 'echo', 'heavy', 'royal']) {
      assert.ok(randomSearchWords.includes(w), w);
    }
    assert.ok(randomSearchWords.every((w) => cleanSearchText(w) === w));
    assert.equal(randomSearchText(() => 0), 'black black');
    assert.equal(randomSearchText(() => 0.9999), 'electric electric');
    assert.deepEqual(['source.granular', 'fx.convolver', 'source.sample', 'source.recorder'].map(searchLengthLimit), [240, 12, 510, 510]);
  });
});

test('reversing mirrors the region and the loop in time', () => {
  assert.deepEqual(reversedRegion({ startPosition: 1, endPosition: 3, loopStart: 2, loopEnd: 3 }, 4, true),
    { startPosition: 1, endPosition: 3, loopStart: 1, loopEnd: 2, reverse: true });
  // Unset values take their defaults: end d, start 0, loop end d, loop start d/2.
  assert.deepEqual(reversedRegion({}, 4, true), { startPosition: 0, endPosition: 4, loopStart: 0, loopEnd: 2, reverse: true });
  assert.deepEqual(reversedRegion({ startPosition: 1 }, undefined, false), { reverse: false });
});

// A scene with one sample block (id 1) and one granular block (id 2) at the top level.
function statusHost({ openStageId = 0 } = {}) {
  const records = new Map([
    [1, { type: 'source.sample', params: { track: 'file:kick.wav', trackName: 'KICK', user: 'Local file' } }],
    [2, { type: 'source.granular', params: {} }],
  ]);
  const blocks = new Map([...records].map(([id, r]) => [id, new UiBlock({ type: r.type, id, params: r.params })]));
  const host = {
    openStageId,
    record: (id) => records.get(id) ?? null,
    uiBlock: (id) => blocks.get(id),
    refs: new Map(),
    overviews: new Map(),
    missing: new Set(),
    spinning: new Set(),
    merged: [],
    refreshed: [],
    mergeParams: (id, params) => { host.merged.push([id, params]); Object.assign(records.get(id).params, params); },
    refresh: (block, loading) => host.refreshed.push([block.Id, loading]),
  };
  host.loading = { add: (b) => host.spinning.add(b.Id), remove: (b) => host.spinning.delete(b.Id) };
  return { host, blocks, records };
}

const preview = Array.from({ length: 400 }, (_, i) => i / 800);

describe('sample statuses', () => {
  test('loading spins and empties the waves; the preview that follows stops it and shows the wave', () => {
    const { host, blocks } = statusHost();
    blocks.get(1).WaveForm = [1, 1];
    assert.equal(applySampleStatus({ id: 1, key: 'b1', loading: true, missing: false }, host), true);
    assert.deepEqual([...host.spinning], [1]);
    assert.deepEqual(blocks.get(1).WaveForm, []);
    assert.deepEqual(host.refreshed.at(-1), [1, true]);
    const ref = { provider: 'file', name: 'kick.wav' };
    applySampleStatus({ id: 1, loading: false, missing: false, track: 'file:kick.wav', duration: 2, sampleRate: 48000, preview, ref, params: { startPosition: 0, endPosition: 2, unknown: 5 } }, host);
    assert.equal(host.spinning.size, 0);
    assert.equal(blocks.get(1).WaveForm.length, 200);
    assert.ok(Math.abs(Math.max(...blocks.get(1).WaveForm) - ((1 / 0.49875 - 1) * 0.95 + 1) * 0.49875) < 1e-6);
    assert.equal(blocks.get(1).GetDuration(), 2);
    assert.equal(host.refs.get('file:kick.wav'), ref);
    // Only the sample parameters are merged (no engine command path is involved).
    assert.deepEqual(host.merged, [[1, { startPosition: 0, endPosition: 2 }]]);
    assert.equal(blocks.get(1).Params.endPosition, 2);
  });

  test('statuses of the wrong shape are dropped or read with defaults, never thrown on', () => {
    let deep = {};
    for (let i = 0; i < 64; i++) deep = { deep };
    const cases = [
      null, 7, 'text', [], { id: '1' }, { id: 1.5 }, { id: 99 }, { id: 1, stage: '0' },
      { id: 1, duration: Number.NaN, preview }, { id: 1, duration: -1, preview }, { id: 1, duration: 1e308, preview: [1e308, -Infinity, 'x', null, {}] },
      { id: 1, duration: 1, preview: 'abc' }, { id: 1, duration: 1, preview: new Array(100000).fill(0.5) },
      { id: 1, params: 'x' }, { id: 1, params: { startPosition: deep, reverse: 'yes' } }, { id: 1, missing: 'true', ref: [] },
      { id: 1, missing: true, ref: { name: 5 }, track: 7 },
    ];
    for (const status of cases) {
      const { host, blocks } = statusHost();
      assert.doesNotThrow(() => applySampleStatus(status, host), JSON.stringify(status)?.slice(0, 80));
      for (const v of blocks.get(1).WaveForm) assert.ok(Number.isFinite(v), JSON.stringify(status)?.slice(0, 80));
    }
    const { host, blocks } = statusHost();
    assert.equal(applySampleStatus({ id: 1, duration: Number.NaN, preview }, host), true);
    assert.equal(host.overviews.size, 0);
    assert.deepEqual(blocks.get(1).WaveForm, []);
  });

  test('a granular block keeps its overview in the second wave; a reversed sample shows it reversed', () => {
    const { host, blocks } = statusHost();
    applySampleStatus({ id: 2, duration: 1, preview }, host);
    assert.equal(blocks.get(2)._WaveForm.length, 200);
    assert.deepEqual(blocks.get(2).WaveForm, []);
    blocks.get(1).Params.reverse = true;
    applySampleStatus({ id: 1, duration: 1, preview }, host);
    assert.ok(blocks.get(1).WaveForm[0] > blocks.get(1).WaveForm[199]);
  });

  test('a missing sample marks the block, and a later preview clears the mark', () => {
    const { host, blocks, records } = statusHost();
    host.overviews.set(1, { duration: 1 });
    applySampleStatus({ id: 1, missing: true, loading: false, track: 'file:a-very-long-file-name-of-a-kick.wav', ref: { provider: 'file', name: 'a very long file name of a kick.wav' } }, host);
    assert.equal(blocks.get(1).Params.trackName, 'MISSING · A VERY LONG FI');
    assert.equal(blocks.get(1).Params.user, 'Local file');
    assert.equal(records.get(1).params.trackName, 'KICK', 'the document keeps its names');
    assert.ok(host.missing.has(1));
    assert.equal(host.overviews.has(1), false);
    applySampleStatus({ id: 1, missing: false, duration: 1, preview }, host);
    assert.equal(blocks.get(1).Params.trackName, 'KICK');
    assert.equal(host.missing.has(1), false);
    assert.equal(missingTrackName(undefined, 'file:x.wav'), 'MISSING · X.WAV');
    assert.equal(missingTrackName({ provider: 'freesound', name: 'Rain' }, 'freesound:3'), 'MISSING · RAIN');
  });

  test('statuses of another stage, of unknown blocks or without an object are ignored', () => {
    const top = statusHost();
    const cases = [{ id: 1, stage: 7, loading: true }, { id: 9, loading: true }, { id: '1', loading: true }, null, [1]];
    for (const status of cases) assert.equal(applySampleStatus(status, top.host), false, JSON.stringify(status));
    assert.equal(top.host.spinning.size, 0);
    assert.equal(top.host.refreshed.length, 0);
    const inside = statusHost({ openStageId: 7 });
    assert.equal(applySampleStatus({ id: 1, loading: true }, inside.host), false);
    assert.equal(applySampleStatus({ id: 1, stage: 7, loading: true }, inside.host), true);
  });
});

describe('block searches', () => {
  const block = (host) => new UiBlock({ type: 'fx.convolver', id: 3, context: { host } });
  const later = () => { let resolve; const promise = new Promise((r) => { resolve = r; }); return { promise, resolve }; };

  test('only the answer of the latest search is shown, whatever order the answers come in', async () => {
    const answers = [later(), later()];
    const asked = [];
    const b = block({ searchSamples: (q, max) => { asked.push([q, max]); return answers[asked.length - 1].promise; } });
    const first = b.Search('rain');
    const second = b.Search('wind');
    assert.equal(b.Searching, true);
    answers[1].resolve([{ id: 2, name: 'wind', username: 'bo', duration: 3 }]);
    await second;
    answers[0].resolve([{ id: 1, name: 'rain', username: 'al', duration: 3 }]);
    await first;
    assert.deepEqual(asked, [['rain', 12], ['wind', 12]]);
    assert.equal(b.Searching, false);
    assert.deepEqual(b.SearchResults.map((r) => r.Title), ['WIND']);
  });

  test('a failed search shows no results', async () => {
    const b = block({ searchSamples: async () => { throw new Error('search failed (500)'); } });
    await b.Search('rain');
    assert.deepEqual([b.Searching, b.SearchResults], [false, []]);
  });

  test('loading a result sets the names, clears reverse and the waves, and asks the host', () => {
    const loads = [];
    const b = new UiBlock({ type: 'source.sample', id: 4, params: { reverse: true }, context: { host: { loadFreesound: (...a) => loads.push(a) } } });
    b.WaveForm = [1];
    const result = searchResult({ id: 5, name: 'Rain', username: 'ann', url: 'https://freesound.org/s/5/' });
    b.LoadTrack(result);
    assert.deepEqual([b.Params.trackName, b.Params.user, b.Params.permalink, b.Params.reverse, b.WaveForm], ['RAIN', 'Ann', 'https://freesound.org/s/5/', false, []]);
    assert.deepEqual(loads, [[4, result.Sound, { trackName: 'RAIN', user: 'Ann', permalink: 'https://freesound.org/s/5/' }]]);
  });
});
