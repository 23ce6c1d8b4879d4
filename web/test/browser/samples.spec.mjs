// Samples on the built page with the fake bridge and a fake site: the search panel opened from
// the sample row, searching through the site, paging and loading a result, the file button, the
// sample statuses shown in the options panel, missing samples, record buttons and generated waves.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './harness.mjs';
import { block, engineCommands, eventsNamed, openWithPatch, probe } from './patchPage.mjs';
import { startFakeSite } from '../site/fakeSite.mjs';

const SetParam = 3;
const shared = sharedBrowser();
let site;
let routed = null;

before(async () => {
  site = await startFakeSite();
  // Seven sounds for any query, named after it.
  site.route('GET /api/freesound/search', (request) => ({
    body: {
      results: Array.from({ length: 7 }, (_, i) => ({
        id: 100 + i, name: `${request.query.get('q')} ${i}`, username: 'ann', duration: 3725 + i,
        url: `https://freesound.org/s/${100 + i}/`, preview: `https://cdn.freesound.org/${100 + i}.mp3`, license: 'CC0',
      })),
    },
  }));
});
after(() => site.close());

async function openSamplesPage(patch) {
  routed ??= shared.browser.context.addInitScript((base) => { window.__vm_pluginSite = base; }, site.base);
  await routed;
  return openWithPatch(shared, patch);
}

/** Runs the page's clock (and lets loopback answers in) until `check` holds in the page. */
async function until(page, check, arg) {
  for (let i = 0; i < 100; i += 1) {
    if (await page.evaluate(check, arg)) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
    await page.clock.runFor(20);
  }
  assert.fail(`never true: ${check}`);
}

const view = (page, id) => probe(page, (i) => window.__vm_probe.sampleView(i), id);
const searchPanel = (page) => probe(page, () => {
  const p = window.__vm_probe.scene.SoundcloudPanel;
  return { open: p.Open, page: p.Page, pages: p.pageCount, list: p.ListPosition, input: document.getElementById('soundCloudSearchInput').value };
});
const centre = (page, name) => probe(page, (n) => window.__vm_probe.scene.SoundcloudPanel.centreOf(n), name);

async function click(page, at) {
  assert.ok(at, 'the control is drawn');
  await page.mouse.click(at.x, at.y);
  await page.clock.runFor(20);
}

/** Opens block `id`'s options with a real click and presses its sample row's button. */
async function pressSampleButton(page, id) {
  const at = await probe(page, (i) => {
    const p = window.__vm_probe.blockScreen(i);
    const m = window.__vm_probe.renderer.m;
    return { x: p.x, y: p.y + (0.3 * m.scaledGridSize) / m.pixelRatio };
  }, id);
  await page.mouse.click(at.x, at.y);
  await page.clock.runFor(700);
  await click(page, await sampleButton(page));
}

/** The CSS point of the open panel's sample row button. */
const sampleButton = (page) => probe(page, () => {
  const p = window.__vm_probe.scene.OptionsPanel;
  const row = p.Options.find((o) => o.Type === 'sample');
  const r = window.devicePixelRatio || 1;
  return { x: (p.Position.x + p.Margin + 0.8 * p.Range) / r, y: (p.Position.y + row.Position.y + row.Size.height / 2) / r };
});

describe('samples in the page', () => {
  test('search, page through and load a result; the status that follows shows the wave', async () => {
    const page = await openSamplesPage({ blocks: [block('s', 'source.sample', 0, 0)] });
    site.requests.length = 0;
    await pressSampleButton(page, 1);
    await page.clock.runFor(500);
    // A block without a query first searches two random words.
    const first = site.find('GET', 'freesound/search');
    assert.equal(first.length, 1);
    assert.match(first[0].query.get('q'), /^[a-z]+ [a-z]+$/);
    assert.equal(first[0].query.get('max'), '510');
    assert.equal((await searchPanel(page)).open, true);

    // Typed punctuation never reaches the field; Enter searches the cleaned words.
    await page.locator('#soundCloudSearchInput').fill('');
    await page.locator('#soundCloudSearchInput').pressSequentially('rain/drops? & (storm)');
    assert.equal((await searchPanel(page)).input, 'raindrops  storm');
    await page.locator('#soundCloudSearchInput').press('Enter');
    await until(page, () => window.__vm_probe.sampleView(1).results[0]?.Title === 'RAINDROPS  STORM 0');
    const sent = site.find('GET', 'freesound/search').at(-1);
    assert.equal(sent.query.get('q'), 'raindrops  storm');
    const shown = await view(page, 1);
    assert.equal(shown.results.length, 7);
    assert.equal(shown.results[0].User, 'Ann · 1:02:05');

    // Two pages of five; the arrow slides to the second.
    assert.deepEqual(await searchPanel(page).then((p) => [p.page, p.pages]), [1, 2]);
    await click(page, await centre(page, 'next'));
    await page.clock.runFor(400);
    assert.deepEqual(await searchPanel(page).then((p) => [p.page, p.list]), [2, 1]);

    // The first row of page 2 is sound 105.
    await click(page, await centre(page, 'result0'));
    const [load] = await eventsNamed(page, 'vm_loadUrl');
    assert.deepEqual(load, {
      id: 1, maxSeconds: 0,
      ref: { provider: 'freesound', id: 105, name: 'raindrops  storm 5', username: 'ann', duration: 3730, url: 'https://freesound.org/s/105/', preview: 'https://cdn.freesound.org/105.mp3', license: 'CC0' },
      display: { trackName: 'RAINDROPS  STORM 5', user: 'Ann', permalink: 'https://freesound.org/s/105/' },
    });
    await page.clock.runFor(600);
    assert.equal((await searchPanel(page)).open, false);

    // The native side reports the load, then the sample.
    await probe(page, () => window.__fakeBridge.send('vm_sampleInfo', { id: 1, key: 's', loading: true, missing: false }));
    assert.equal((await view(page, 1)).loading, true);
    const preview = Array.from({ length: 800 }, (_, i) => Math.abs(Math.sin(i / 40)) / 2);
    await probe(page, (p) => window.__fakeBridge.send('vm_sampleInfo', {
      id: 1, key: 's', loading: false, missing: false, track: 'freesound:105', duration: 4, sampleRate: 44100, preview: p,
      ref: { provider: 'freesound', id: 105, name: 'raindrops  storm 5' },
      params: { track: 'freesound:105', trackName: 'RAINDROPS  STORM 5', user: 'Ann', startPosition: 0, endPosition: 4, loopStart: 2, loopEnd: 4 },
    }), preview);
    const loaded = await view(page, 1);
    assert.equal(loaded.loading, false);
    assert.equal(loaded.duration, 4);
    assert.equal(loaded.waveForm.length, 200);
    assert.ok(Math.max(...loaded.waveForm) > 0.9);
    assert.deepEqual(await probe(page, () => window.__vm_probe.sceneRefs()['freesound:105'].name), 'raindrops  storm 5');
    // The options panel's wave row draws it.
    const row = await probe(page, () => window.__vm_probe.scene.OptionsPanel.Options.find((o) => o.Type === 'waveregion').Waveform.length);
    assert.equal(row, 200);

    // Reopening shows the same search and page without asking the site again.
    const asked = site.find('GET', 'freesound/search').length;
    await probe(page, () => window.__vm_probe.scene.SoundcloudPanel.OpenPanel(window.__vm_probe.scene.OptionsPanel.SelectedBlock));
    await page.clock.runFor(600);
    assert.deepEqual(await searchPanel(page).then((p) => [p.open, p.page, p.input]), [true, 2, 'raindrops  storm']);
    assert.equal(site.find('GET', 'freesound/search').length, asked);
    // A patch replacing the scene closes it.
    await probe(page, () => window.__fakeBridge.sendPatch({ patch: { version: 2, blocks: [] } }));
    await page.clock.runFor(600);
    assert.equal((await searchPanel(page)).open, false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('UPLOAD FILE and LOCATE FILE pick a file; statuses of a Stage are ignored at the top level', async () => {
    const page = await openSamplesPage({ blocks: [block('c', 'fx.convolver', 0, 0)] });
    await pressSampleButton(page, 1);
    await page.clock.runFor(600);
    assert.equal(site.find('GET', 'freesound/search').at(-1).query.get('max'), '12');
    await click(page, await centre(page, 'file'));
    assert.deepEqual(await eventsNamed(page, 'vm_pickFile'), [{ id: 1 }]);
    await page.clock.runFor(600);
    assert.equal((await searchPanel(page)).open, false);

    assert.equal(await probe(page, () => window.__vm_probe.samples.hasLocalFiles()), false);
    // A status for a block inside a Stage changes nothing here.
    await probe(page, () => window.__fakeBridge.send('vm_sampleInfo', { id: 1, key: 'st/c', stage: 9, loading: true, missing: true }));
    assert.deepEqual(await view(page, 1).then((v) => [v.loading, v.missing]), [false, false]);

    // A missing sample: the row offers LOCATE FILE, which picks a file instead of searching.
    await probe(page, () => window.__fakeBridge.send('vm_sampleInfo', {
      id: 1, key: 'c', loading: false, missing: true, params: { track: 'file:hall.wav' },
    }));
    assert.deepEqual(await view(page, 1).then((v) => [v.missing, v.trackName, v.user]), [true, 'MISSING · HALL.WAV', 'Local file']);
    assert.equal(await probe(page, () => window.__vm_probe.samples.hasLocalFiles()), true);
    const searches = site.find('GET', 'freesound/search').length;
    await click(page, await sampleButton(page));
    assert.deepEqual(await eventsNamed(page, 'vm_pickFile'), [{ id: 1 }, { id: 1 }]);
    assert.equal((await searchPanel(page)).open, false);
    assert.equal(site.find('GET', 'freesound/search').length, searches);
    await page.close();
  });

  test('a recorder\'s button records and stops; the form reveals the recording', async () => {
    const page = await openSamplesPage({ blocks: [block('r', 'source.recorder', 0, 0)] });
    const at = await probe(page, () => {
      const p = window.__vm_probe.blockScreen(1);
      const m = window.__vm_probe.renderer.m;
      return { x: p.x, y: p.y - (3 * m.scaledGridSize) / m.pixelRatio };
    });
    await click(page, at);
    assert.equal(await probe(page, () => window.__vm_probe.scene.lastMessage), 'Started Recording');
    assert.equal((await view(page, 1)).recording, true);
    await click(page, at);
    assert.equal(await probe(page, () => window.__vm_probe.scene.lastMessage), 'Stopped Recording');
    assert.deepEqual(await eventsNamed(page, 'vm_record'), [{ id: 1, on: true }, { id: 1, on: false }]);
    await probe(page, () => window.__vm_probe.samples.downloadRecording(1));
    assert.deepEqual(await eventsNamed(page, 'vm_reveal'), [{ id: 1 }]);
    await page.close();
  });

  test('reversing mirrors the region once; a second switch to the same state sends nothing', async () => {
    const page = await openSamplesPage({ blocks: [block('s', 'source.sample', 0, 0, { startPosition: 1, endPosition: 3, loopStart: 2, loopEnd: 3 })] });
    await probe(page, () => window.__fakeBridge.send('vm_sampleInfo', { id: 1, key: 's', loading: false, missing: false, duration: 4, preview: [0.1, 0.5, 1] }));
    const keys = await probe(page, () => window.__vm_probe.scene.OptionsPanel.host.uiBlock(1).def.params.map((p) => p.key));
    const before = (await engineCommands(page)).length;
    await probe(page, () => { window.__vm_probe.samples.reverseSample(1, true); window.__vm_probe.samples.reverseSample(1, true); });
    const sent = (await engineCommands(page)).slice(before).filter((c) => c.type === SetParam && c.id === 1);
    const byKey = Object.fromEntries(sent.map((c) => [keys[c.param], c.value]));
    assert.deepEqual(byKey, { startPosition: 1, endPosition: 3, loopStart: 1, loopEnd: 2, reverse: 1 });
    assert.equal(sent.length, 5);
    await page.close();
  });

  test('generated waves: made on load at 48 kHz except for a stored local file, once per slider release', async () => {
    const page = await openSamplesPage({
      blocks: [block('g', 'source.sample-gen', 0, 0, { sound: 5 }), block('h', 'source.sample-gen', 3, 0, { sound: 7, track: 'file:gen-7.wav' })],
    });
    await page.clock.runFor(100);
    const made = await eventsNamed(page, 'vm_sampleData');
    assert.deepEqual(made.map((m) => [m.id, m.sampleRate, m.data.length, m.data.at(-1)]), [[1, 48000, 96000, 0]]);
    const keys = await probe(page, () => window.__vm_probe.scene.OptionsPanel.host.uiBlock(1).def.params.map((p) => p.key));
    const before = (await engineCommands(page)).length;
    await probe(page, () => {
      for (let n = 10; n < 50; n += 1) window.__vm_probe.samples.setSound(1, n, false);
      window.__vm_probe.samples.setSound(1, 49, true);
    });
    await page.clock.runFor(100);
    const sounds = (await engineCommands(page)).slice(before).filter((c) => c.type === SetParam && c.id === 1 && keys[c.param] === 'sound');
    assert.equal(sounds.length, 40);
    const after = await eventsNamed(page, 'vm_sampleData');
    assert.equal(after.length, 2);
    assert.notDeepEqual(after[1].data.slice(0, 1000), made[0].data.slice(0, 1000));
    await page.close();
  });
});
