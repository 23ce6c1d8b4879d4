// The page's start-up against the fake bridge: the greeting, the start-up world power, vm_patch
// answered by vm_ready, the plug-in texts and the stored theme.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, sentEvents, sharedBrowser } from './harness.mjs';

const tone = (id, x, y, params = {}) => ({ id, type: 'source.tone', x, y, params });
const WorldPower = 10;

const shared = sharedBrowser();

async function settle(page, ms = 100) {
  await page.clock.runFor(ms);
}

describe('start-up', () => {
  test('greets, asks for values and sample statuses, then answers vm_patch with vm_ready', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { version: 2, blocks: [tone('a', 0, 0), tone('b', 4, 0)] } } });
    await settle(page);
    const events = await sentEvents(page);
    const names = events.map((e) => e.name);
    assert.deepEqual(names.slice(0, 3), ['vm_hello', 'vm_get', 'vm_samplesHello']);
    assert.deepEqual(events[1].payload, { keys: ['usageStats'] });
    const ready = events.filter((e) => e.name === 'vm_ready');
    assert.equal(ready.length, 1);
    assert.equal(ready[0].payload.blocks, 2);
    assert.equal(ready[0].payload.supportSystem.format, 'VST3');
    assert.match(ready[0].payload.events, /^https:\/\/.*\/api\/events$/);
    const blocks = await page.evaluate(() => window.__vm_probe.blocks());
    assert.deepEqual(blocks.map((b) => [b.id, b.key]), [[1, 'a'], [2, 'b']]);
    assert.equal(await page.evaluate(() => document.getElementById('start')), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The start-up power follows the native power mode and comes after the first vm_patch only.
  for (const [mode, expected] of [[1, [1]], [0, [0]], [2, []]]) {
    test(`power mode ${mode} sends world power ${JSON.stringify(expected)} once`, async () => {
      const page = await openPage(shared.browser.context, shared.server.url, { bridge: { powerMode: mode } });
      await settle(page);
      await page.evaluate(() => window.__fakeBridge.sendPatch());
      await settle(page);
      const events = await sentEvents(page);
      const power = events.filter((e) => e.name === 'vm_commands').flatMap((e) => e.payload.commands)
        .filter((c) => c.type === WorldPower).map((c) => c.value);
      assert.deepEqual(power, expected);
      const names = events.map((e) => e.name);
      const firstCommands = names.indexOf('vm_commands');
      if (expected.length) assert.ok(firstCommands > names.indexOf('vm_samplesHello'));
      assert.equal(names.filter((n) => n === 'vm_ready').length, 2);
      await page.close();
    });
  }

  test('a vm_patch whose text is not JSON keeps the scene and sends no vm_ready', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { blocks: [tone('a', 0, 0)] } } });
    await settle(page);
    await page.evaluate(() => window.__fakeBridge.send('vm_patch', { patch: '{not json', standalone: true, powerMode: 1 }));
    await settle(page);
    const state = await page.evaluate(() => ({ n: window.__vm_probe.blocks().length, hostPower: window.__vm_probe.scene.hostPower }));
    assert.deepEqual(state, { n: 1, hostPower: false });
    assert.equal((await sentEvents(page)).filter((e) => e.name === 'vm_ready').length, 1);
    await page.close();
  });

  test('plug-in mode renames the audio input and MIDI blocks and keeps their types', async () => {
    const page = await openPage(shared.browser.context, shared.server.url);
    const names = await page.evaluate(() => {
      const items = window.__vm_probe.menu.flatMap((c) => c.items);
      const t = window.__vm_probe.texts.Blocks;
      return {
        menu: items.filter((i) => i.id === 'Microphone' || i.id === 'MIDIController').map((i) => [i.id, i.name]),
        texts: [t.Source.Blocks.Microphone.Name, t.Interaction.Blocks.MIDIController.Name],
      };
    });
    assert.deepEqual(names.menu, [['Microphone', 'Audio Input'], ['MIDIController', 'MIDI Input']]);
    assert.deepEqual(names.texts, ['Audio Input', 'MIDI Input']);
    await page.close();
  });

  test('the plug-in page makes no audio context and tracks the window size', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { blocks: [tone('a', 0, 0), tone('b', 2, -1)] } } });
    await settle(page);
    const audio = await page.evaluate(() => window.__audioContexts);
    assert.equal(audio, 0);
    const centre = await page.evaluate(() => window.__vm_probe.blockScreen(1));
    assert.deepEqual(centre, { x: 640, y: 400 });
    const b = await page.evaluate(() => window.__vm_probe.blockScreen(2));
    const grid = (15 * 1280) / 850;
    assert.ok(Math.abs(b.x - (640 + 2 * grid)) < 1e-9 && Math.abs(b.y - (400 - grid)) < 1e-9);
    await page.setViewportSize({ width: 800, height: 1200 });
    await settle(page, 200);
    const size = await page.evaluate(() => {
      const c = document.querySelector('#stage canvas');
      return [c.clientWidth, c.clientHeight];
    });
    assert.deepEqual(size, [800, 1200]);
    await page.close();
  });

  for (const [stored, index] of [['3', 3], ['99', 12], ['x', 0]]) {
    test(`a stored theme "${stored}" starts palette ${index}`, async () => {
      const page = await openPage(shared.browser.context, shared.server.url, { storage: { 'veskmurl.theme': stored } });
      assert.equal(await page.evaluate(() => window.__vm_probe.themeIndex), index);
      await page.close();
    });
  }
});
