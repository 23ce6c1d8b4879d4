// The stage drawn by the built page: blocks from the patch in their palette, snapshots moving
// particles and beams, no redraw for snapshots that change nothing, the theme change, and a page
// whose browser has no WebGL at all.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, sharedBrowser } from './harness.mjs';

const block = (id, type, x, y) => ({ id, type, x, y, params: {} });
const shared = sharedBrowser();

// The colour of the drawn stage at a grid point, and the palette colour expected there.
const pixelAt = (page, gx, gy) => page.evaluate(([x, y]) => {
  const r = window.__vm_probe.renderer;
  const m = r.m;
  const data = r.context.getImageData(Math.floor(m.originX + x * m.scaledGridSize), Math.floor(m.originY + y * m.scaledGridSize), 1, 1).data;
  return `rgba(${data[0]},${data[1]},${data[2]},1)`;
}, [gx, gy]);
const colour = (page, index) => page.evaluate((i) => window.__vm_probe.renderer.palette.colors[i], index);

describe('the stage on the page', () => {
  test('blocks of the patch, snapshot particles and beams, and no redraw for an unchanged snapshot', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { version: 2, blocks: [block('t', 'source.tone', 0, 0), block('f', 'fx.filter', 6, 0)] } } });
    await page.clock.runFor(200);
    // The tone's top layer (palette 4) covers (0.3, -1.2).
    assert.equal(await pixelAt(page, 0.3, -1.2), await colour(page, 4));
    assert.equal(await pixelAt(page, 0, -4), await colour(page, 0));
    const snapshot = { connections: [1, 2], powered: [1], particles: [-3, 4, 3], beams: [-8, -6, 8, -6] };
    await page.evaluate((s) => window.__fakeBridge.send('vm_snapshot', s), snapshot);
    await page.clock.runFor(50);
    const power = await colour(page, 27);
    assert.equal(await pixelAt(page, -3, 4), power);
    assert.equal(await pixelAt(page, 0, -6), power);
    const quiet = { connections: [1, 2], powered: [1], particles: [], beams: [] };
    await page.evaluate((s) => window.__fakeBridge.send('vm_snapshot', s), quiet);
    await page.clock.runFor(100);
    const before = await page.evaluate(() => window.__vm_probe.renderer.drawCount);
    for (let i = 0; i < 5; i++) {
      await page.evaluate((s) => window.__fakeBridge.send('vm_snapshot', s), quiet);
      await page.clock.runFor(20);
    }
    assert.equal(await page.evaluate(() => window.__vm_probe.renderer.drawCount), before);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('values the native side changes are drawn by the next frame, not once each', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { version: 2, blocks: [block('t', 'source.tone', 0, 0)] } } });
    await page.clock.runFor(200);
    const draws = () => page.evaluate(() => window.__vm_probe.renderer.drawCount);
    // Counted inside one turn of the page, so that no frame and no other page work can draw
    // between the two readings.
    const { before, during } = await page.evaluate(async () => {
      const count = () => window.__vm_probe.renderer.drawCount;
      const first = count();
      for (let i = 1; i <= 40; i++) window.__fakeBridge.send('vm_paramValues', { values: [{ id: 1, param: 'transpose', value: i }] });
      for (let i = 0; i < 5; i++) await Promise.resolve();
      return { before: first, during: count() - first };
    });
    assert.equal(during, 0);
    assert.equal(await page.evaluate(() => window.__vm_probe.blocks()[0].params.transpose), 40);
    await page.clock.runFor(50);
    const after = await draws();
    assert.ok(after > before && after - before <= 4, `draws ${before} -> ${after}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a document view is applied; blocks all off screen get a view that frames them', async () => {
    const view = (page) => page.evaluate(() => ({ zoom: window.__vm_probe.renderer.zoom, ...window.__vm_probe.renderer.pan }));
    const shown = await openPage(shared.browser.context, shared.server.url, {
      bridge: { patch: { version: 2, blocks: [block('t', 'source.tone', 1, 1)], view: { x: 10, y: -5, zoom: 2 } } },
    });
    await shown.clock.runFor(100);
    assert.deepEqual(await view(shown), { zoom: 2, x: 10, y: -5 });
    assert.equal(await shown.evaluate(() => window.__vm_probe.scene.ZoomButtons.Slot), 4);
    await shown.close();
    const far = await openPage(shared.browser.context, shared.server.url, {
      bridge: { patch: { version: 2, blocks: [block('a', 'source.tone', 100, 40), block('b', 'fx.filter', 104, 44)] } },
    });
    await far.clock.runFor(100);
    const fitted = await view(far);
    assert.equal(fitted.zoom, 1);
    const centre = await far.evaluate(() => window.__vm_probe.renderer.cssToGrid(window.innerWidth / 2, window.innerHeight / 2));
    assert.ok(Math.abs(centre[0] - 102) < 1e-6 && Math.abs(centre[1] - 42) < 1e-6, JSON.stringify(centre));
    await far.close();
  });

  test('ResetScene clears the stage and returns to zoom 1 at the centre; the thumbnail frames the blocks with a caption', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, {
      bridge: { patch: { version: 2, blocks: [block('t', 'source.tone', 0, 0)], view: { x: 30, y: 10, zoom: 2 } } },
    });
    await page.clock.runFor(100);
    const picture = await page.evaluate(() => {
      const out = window.__vm_probe.renderer.thumbnail(600, 400, { title: 'Rotating sequencer', author: 'Ada' });
      const data = out.getContext('2d').getImageData(0, 0, 600, 400).data;
      const bg = window.__vm_probe.renderer.palette.colors[0].match(/\d+/g).map(Number);
      const differs = (x0, y0, x1, y1) => {
        let n = 0;
        for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
          const i = (y * 600 + x) * 4;
          if (Math.abs(data[i] - bg[0]) + Math.abs(data[i + 1] - bg[1]) + Math.abs(data[i + 2] - bg[2]) > 30) n++;
        }
        return n;
      };
      return { block: differs(250, 150, 350, 250), caption: differs(0, 340, 600, 400), corner: differs(0, 0, 60, 60) };
    });
    assert.ok(picture.block > 100, JSON.stringify(picture));
    assert.ok(picture.caption > 50, JSON.stringify(picture));
    assert.equal(picture.corner, 0);
    await page.evaluate(() => window.__vm_probe.scene.ResetScene());
    await page.clock.runFor(100);
    const after = await page.evaluate(() => ({
      blocks: window.__vm_probe.blocks().length,
      drawn: window.__vm_probe.renderer.allBlocks().length,
      view: { zoom: window.__vm_probe.renderer.zoom, ...window.__vm_probe.renderer.pan },
      slot: window.__vm_probe.scene.ZoomButtons.Slot,
    }));
    assert.deepEqual(after, { blocks: 0, drawn: 0, view: { zoom: 1, x: 0, y: 0 }, slot: 3 });
    await page.close();
  });

  test('a theme change recolours the stage and the text fields and is remembered', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { storage: { 'veskmurl.theme': '3' } });
    await page.clock.runFor(100);
    assert.equal(await page.evaluate(() => window.__vm_probe.renderer.palette.name), 'CONSOLE');
    await page.evaluate(() => window.__vm_probe.scene.host.setTheme(99));
    await page.clock.runFor(50);
    const state = await page.evaluate(() => ({
      stored: localStorage.getItem('veskmurl.theme'),
      name: window.__vm_probe.renderer.palette.name,
      current: window.__vm_probe.scene.state.ThemeManager.CurrentTheme.Name,
      field: getComputedStyle(document.getElementById('patchTitle')).color,
    }));
    assert.deepEqual(state, { stored: '12', name: 'LUCKY SIGN', current: 'LUCKY SIGN', field: 'rgb(0, 0, 0)' });
    assert.equal(await pixelAt(page, 0, -5), 'rgba(209,210,212,1)');
    await page.close();
  });

  test('the seven text fields and the video wait off-screen with their limits', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, {});
    const fields = await page.evaluate(() => ['shareUrl', 'shareTitle', 'soundCloudSearch', 'patchTitle', 'patchUrl', 'accountHandle', 'gallerySearch']
      .map((id) => {
        const box = document.getElementById(id);
        const input = box?.querySelector('input');
        return [id, input?.id, input?.maxLength, input?.readOnly, input?.autocomplete, box && box.getBoundingClientRect().left > window.innerWidth];
      }));
    assert.deepEqual(fields, [
      ['shareUrl', 'shareUrlText', -1, true, 'off', true],
      ['shareTitle', 'shareTitleInput', 24, false, 'off', true],
      ['soundCloudSearch', 'soundCloudSearchInput', 24, false, 'off', true],
      ['patchTitle', 'patchTitleInput', 48, false, 'off', true],
      ['patchUrl', 'patchUrlText', -1, true, 'off', true],
      ['accountHandle', 'accountHandleInput', 20, false, 'username', true],
      ['gallerySearch', 'gallerySearchInput', 40, false, 'off', true],
    ]);
    const submitted = await page.evaluate(() => {
      const form = document.querySelector('#patchTitle form');
      const event = new Event('submit', { cancelable: true });
      form.dispatchEvent(event);
      const video = document.getElementById('patchVideo');
      return { prevented: event.defaultPrevented, video: [video.loop, video.controls, video.hidden, video.playsInline] };
    });
    assert.deepEqual(submitted, { prevented: true, video: [true, true, true, true] });
    await page.close();
  });

  test('without WebGL the stage still draws and the frame loop keeps running', async () => {
    const context = shared.browser.context;
    const p = await context.newPage();
    p.errors = [];
    p.on('pageerror', (e) => p.errors.push(e));
    await p.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function noWebGl(kind, ...rest) {
        if (/webgl|webgpu/i.test(kind)) return null;
        return getContext.call(this, kind, ...rest);
      };
    });
    await p.addInitScript(() => { window.__fakeBridgeConfig = { patch: { version: 2, blocks: [{ id: 't', type: 'source.tone', x: 0, y: 0, params: {} }] } }; });
    await p.addInitScript({ path: new URL('./fakeBridge.js', import.meta.url).pathname });
    await p.goto(shared.server.url);
    await p.waitForFunction(() => window.__vm_probe?.started);
    const frames = await p.evaluate(() => window.__vm_probe.renderer.drawCount);
    await p.evaluate(() => window.__fakeBridge.send('vm_snapshot', { particles: [2, 2, 2] }));
    await p.waitForFunction((n) => window.__vm_probe.renderer.drawCount > n, frames);
    assert.equal(await pixelAt(p, 0.3, -1.2), await colour(p, 4));
    assert.notEqual(await p.evaluate(() => window.__vm_probe.stageSurface), 'webgl');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});
