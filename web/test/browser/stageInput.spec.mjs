// Direct manipulation on the built page, driven with real mouse, wheel and touch input: presses,
// drags by grid cells, group drags, copies, the trash, pinch and wheel zoom, native drops, the
// power button and the small panels.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { chromiumPath, openPage, sentEvents, sharedBrowser } from './harness.mjs';

const Press = 7;
const MoveBlock = 2;
const WorldPower = 10;
const block = (id, type, x, y) => ({ id, type, x, y, params: {} });

const shared = sharedBrowser();

async function open(blocks, bridge = {}, context = shared.browser.context) {
  const page = await openPage(context, shared.server.url, { bridge: { patch: { version: 2, blocks }, ...bridge } });
  await page.clock.runFor(200);
  return page;
}

const probe = (page, fn, arg) => page.evaluate(fn, arg);
const commands = async (page) => (await sentEvents(page)).filter((e) => e.name === 'vm_commands').flatMap((e) => e.payload.commands);
const screenOf = (page, id) => probe(page, (i) => window.__vm_probe.blockScreen(i), id);
const gridPixels = (page) => probe(page, () => {
  const m = window.__vm_probe.renderer.m;
  return m.scaledGridSize / m.pixelRatio;
});
const positions = (page) => probe(page, () => window.__vm_probe.blocks().map((b) => [b.key, b.x, b.y]));

async function drag(page, from, to, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
  await page.clock.runFor(50);
}

// A point inside the block's outline just below its centre (every shape holds it).
const inside = (p, g) => ({ x: p.x, y: p.y + 0.3 * g });

describe('pressing and dragging blocks', () => {
  test('press and release sends Press 1 and 0 and a quick release opens the options panel', async () => {
    const page = await open([block('t', 'source.tone', 0, 0)]);
    const g = await gridPixels(page);
    const at = inside(await screenOf(page, 1), g);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.clock.runFor(60);
    await page.mouse.up();
    const presses = (await commands(page)).filter((c) => c.type === Press).map((c) => [c.id, c.value]);
    assert.deepEqual(presses, [[1, 1], [1, 0]]);
    assert.equal((await probe(page, () => window.__vm_probe.scene.lastOptionsOpened))?.id, 1);
    // A slow release does not open the panel.
    await probe(page, () => { window.__vm_probe.scene.lastOptionsOpened = null; });
    await page.mouse.down();
    await page.clock.runFor(300);
    await page.mouse.up();
    assert.equal(await probe(page, () => window.__vm_probe.scene.lastOptionsOpened), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('half a cell sends no MoveBlock, a full cell exactly one', async () => {
    const page = await open([block('t', 'source.tone', 0, 0)]);
    const g = await gridPixels(page);
    const at = inside(await screenOf(page, 1), g);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x + 0.45 * g, at.y, { steps: 4 });
    assert.equal((await commands(page)).filter((c) => c.type === MoveBlock).length, 0);
    await page.mouse.move(at.x + 1.05 * g, at.y, { steps: 4 });
    await page.mouse.up();
    const moves = (await commands(page)).filter((c) => c.type === MoveBlock);
    assert.deepEqual(moves.map((c) => [c.id, c.x, c.y]), [[1, 1, 0]]);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    await page.close();
  });

  test('a group of three moves together and one undo puts all three back', async () => {
    const page = await open([block('a', 'source.tone', -4, 0), block('b', 'fx.filter', 0, 0), block('c', 'fx.reverb', 4, 0)]);
    const g = await gridPixels(page);
    const a = await screenOf(page, 1);
    const c = await screenOf(page, 3);
    // A shift box around all three.
    await page.keyboard.down('Shift');
    await drag(page, { x: a.x - 3 * g, y: a.y - 3 * g }, { x: c.x + 3 * g, y: c.y + 3 * g });
    await page.keyboard.up('Shift');
    assert.deepEqual((await probe(page, () => [...window.__vm_probe.renderer.state.selectedIds])).sort(), [1, 2, 3]);
    const b = inside(await screenOf(page, 2), g);
    await drag(page, b, { x: b.x + 2 * g, y: b.y + g });
    assert.deepEqual(await positions(page), [['a', -2, 1], ['b', 2, 1], ['c', 6, 1]]);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual(await positions(page), [['a', -4, 0], ['b', 0, 0], ['c', 4, 0]]);
    await page.close();
  });

  test('alt-drag leaves the block and drags a copy with a new key; one undo removes the copy', async () => {
    const page = await open([block('t', 'source.tone', 0, 0)]);
    const g = await gridPixels(page);
    const at = inside(await screenOf(page, 1), g);
    await page.keyboard.down('Alt');
    await drag(page, at, { x: at.x + 3 * g, y: at.y });
    await page.keyboard.up('Alt');
    const after = await positions(page);
    assert.equal(after.length, 2);
    assert.deepEqual(after[0], ['t', 0, 0]);
    assert.notEqual(after[1][0], 't');
    assert.deepEqual(after[1].slice(1), [3, 0]);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual(await positions(page), [['t', 0, 0]]);
    await page.close();
  });

  test('a drag released on the trash deletes the selection; undo restores the start positions', async () => {
    const page = await open([block('a', 'source.tone', 0, 0), block('b', 'fx.filter', 3, 0)]);
    const g = await gridPixels(page);
    await probe(page, () => window.__vm_probe.renderer.setMarks({}));
    const a = inside(await screenOf(page, 1), g);
    const b = inside(await screenOf(page, 2), g);
    await page.keyboard.down('Shift');
    await page.mouse.click(a.x, a.y);
    await page.mouse.click(b.x, b.y);
    await page.keyboard.up('Shift');
    // Released elsewhere: nothing deleted.
    await drag(page, a, { x: a.x, y: a.y - 2 * g });
    assert.equal((await positions(page)).length, 2);
    const moved = inside(await screenOf(page, 1), g);
    await drag(page, moved, { x: 1270, y: 790 }, 12);
    assert.deepEqual(await positions(page), []);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual(await positions(page), [['a', 0, -2], ['b', 3, -2]]);
    await page.close();
  });
});

async function pinch(page, cdp, centre, from, to, steps = 6) {
  const points = (d) => [{ x: centre.x - d / 2, y: centre.y, id: 1 }, { x: centre.x + d / 2, y: centre.y, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [points(from)[0]] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(from) });
  for (let i = 1; i <= steps; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(from + ((to - from) * i) / steps) });
  }
}

describe('zoom', () => {
  for (const ratio of [1, 2]) {
    test(`pinching from 100 to 300 pixels gives zoom 3 and stops at 4, the point under the fingers stays (ratio ${ratio})`, async () => {
      const context = await (await chromium.launch({ executablePath: chromiumPath, args: ['--headless', '--disable-gpu'] }))
        .newContext({ viewport: { width: 1000, height: 700 }, deviceScaleFactor: ratio, hasTouch: true });
      try {
        const page = await open([block('t', 'source.tone', 0, 0)], {}, context);
        const cdp = await context.newCDPSession(page);
        const centre = { x: 300, y: 500 };
        const before = await probe(page, (c) => window.__vm_probe.renderer.cssToGrid(c.x, c.y), centre);
        await pinch(page, cdp, centre, 100, 300);
        const zoom = await probe(page, () => window.__vm_probe.renderer.zoom);
        assert.ok(Math.abs(zoom - 3) < 1e-9, `zoom ${zoom}`);
        const afterPinch = await probe(page, (c) => window.__vm_probe.renderer.cssToGrid(c.x, c.y), centre);
        assert.ok(Math.abs(afterPinch[0] - before[0]) < 1e-6 && Math.abs(afterPinch[1] - before[1]) < 1e-6, JSON.stringify([before, afterPinch]));
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 50, y: 500, id: 1 }, { x: 550, y: 500, id: 2 }] });
        assert.equal(await probe(page, () => window.__vm_probe.renderer.zoom), 4);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await page.clock.runFor(50);
        assert.equal(await probe(page, () => window.__vm_probe.scene.ZoomButtons.Slot), 5);
        assert.deepEqual(page.errors, []);
      } finally {
        await context.browser().close();
      }
    });
  }

  test('the wheel zooms about the pointer; the zoom buttons step and stop at 4', async () => {
    const page = await open([block('t', 'source.tone', 0, 0)]);
    await page.mouse.move(400, 300);
    const before = await probe(page, () => window.__vm_probe.renderer.cssToGrid(400, 300));
    await page.mouse.wheel(0, -100);
    await page.clock.runFor(300);
    const zoom = await probe(page, () => window.__vm_probe.renderer.zoom);
    assert.ok(Math.abs(zoom - Math.exp(0.125)) < 1e-9, `zoom ${zoom}`);
    const after = await probe(page, () => window.__vm_probe.renderer.cssToGrid(400, 300));
    assert.ok(Math.abs(after[0] - before[0]) < 1e-6 && Math.abs(after[1] - before[1]) < 1e-6);
    // The plus button at (30u, height - 30u), from zoom step 1 up to 4 and no further.
    const plus = await probe(page, () => {
      const z = window.__vm_probe.scene.ZoomButtons;
      const r = window.devicePixelRatio;
      return { x: z.Plus.x / r, y: z.Plus.y / r };
    });
    for (let i = 0; i < 4; i++) {
      await page.mouse.click(plus.x, plus.y);
      await page.clock.runFor(600);
    }
    assert.equal(await probe(page, () => window.__vm_probe.renderer.zoom), 4);
    assert.equal(await probe(page, () => window.__vm_probe.scene.ZoomButtons.Slot), 5);
    assert.equal(await probe(page, () => window.__vm_probe.scene.ZoomButtons.ZoomIn()), false);
    await page.close();
  });
});

describe('native file drops', () => {
  test('vm_dropAt over empty stage makes a Sample block; over a Granular it names that block', async () => {
    const page = await open([block('g', 'source.granular', 4, 0)]);
    const g = await gridPixels(page);
    const granular = await screenOf(page, 1);
    await probe(page, (p) => window.__fakeBridge.send('vm_dropAt', { x: p.x, y: p.y, token: 5 }), inside(granular, g));
    await probe(page, () => window.__fakeBridge.send('vm_dropAt', { x: 100, y: 100, token: 6 }));
    const answers = await probe(page, () => window.__fakeBridge.of('vm_dropTarget'));
    assert.deepEqual(answers[0], { token: 5, id: 1 });
    assert.equal(answers[1].token, 6);
    const made = (await probe(page, () => window.__vm_probe.blocks())).find((b) => b.id === answers[1].id);
    assert.equal(made.type, 'source.sample');
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 0, 'no undo entry for a dropped file');
    await page.close();
  });
});

const powerButton = (page) => probe(page, () => {
  const b = window.__vm_probe.scene.PowerButton;
  const r = b.rect();
  const ratio = window.devicePixelRatio;
  return { x: r.x / ratio, y: (r.y + 15 * b.ui.Unit) / ratio, width: r.width / ratio, label: b.label(), off: b.isOff() };
});

describe('power button', () => {
  test('mode 2 with the host stopped shows SYNCED TO HOST; the host segment again shows the hint for 2.5 s', async () => {
    const page = await open([], { powerMode: 2, hostPlaying: false });
    const button = await powerButton(page);
    assert.equal(button.label, 'SYNCED TO HOST');
    assert.equal(button.off, true);
    const sentBefore = (await sentEvents(page)).length;
    await page.mouse.click(button.x + button.width * 5 / 6, button.y);
    await page.clock.runFor(100);
    assert.equal((await powerButton(page)).label, "USE THE HOST'S PLAY BUTTON");
    assert.equal((await sentEvents(page)).slice(sentBefore).filter((e) => e.name !== 'vm_view' && e.name !== 'vm_stats').length, 0);
    await page.clock.runFor(2500);
    assert.equal((await powerButton(page)).label, 'SYNCED TO HOST');
    // The off segment: vm_powerMode 0 and world power off.
    await page.mouse.click(button.x + button.width / 6, button.y);
    assert.deepEqual(await probe(page, () => window.__fakeBridge.of('vm_powerMode')), [{ mode: 0 }]);
    assert.deepEqual((await commands(page)).filter((c) => c.type === WorldPower).map((c) => c.value), [0]);
    assert.equal((await powerButton(page)).label, 'POWER OFF');
    await page.close();
  });

  test('the standalone has two segments and toggles without vm_powerMode', async () => {
    const page = await open([], { standalone: true, powerMode: 1 });
    const button = await powerButton(page);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PowerButton.segments()), 2);
    await page.mouse.click(button.x + button.width / 2, button.y);
    await page.mouse.click(button.x + button.width / 2, button.y);
    const power = (await commands(page)).filter((c) => c.type === WorldPower).map((c) => c.value);
    assert.deepEqual(power, [1, 0, 1], 'start-up power, then off and on');
    assert.deepEqual(await probe(page, () => window.__fakeBridge.of('vm_powerMode')), []);
    await page.close();
  });
});

describe('small panels', () => {
  test('a second message replaces the first without a second fade-in and restarts the timer', async () => {
    const page = await open([]);
    await probe(page, () => window.__vm_probe.scene.message('First'));
    await page.clock.runFor(2000);
    const fadeBefore = await probe(page, () => window.__vm_probe.scene.MessagePanel.Fade);
    await probe(page, () => window.__vm_probe.scene.message('Second'));
    await page.clock.runFor(100);
    const state = await probe(page, () => ({ fade: window.__vm_probe.scene.MessagePanel.Fade, text: window.__vm_probe.scene.MessagePanel.Message.string }));
    assert.equal(fadeBefore, 1);
    assert.deepEqual(state, { fade: 1, text: 'Second' });
    await page.clock.runFor(2500);
    assert.equal(await probe(page, () => window.__vm_probe.scene.MessagePanel.Showing), true, 'the timer restarted');
    await page.clock.runFor(1500);
    assert.equal(await probe(page, () => window.__vm_probe.scene.MessagePanel.Showing), false);
    await page.close();
  });

  test('the tooltip shows the block name after resting 550 ms and fades in over 600 ms', async () => {
    const page = await open([block('t', 'source.tone', 0, 0)]);
    const g = await gridPixels(page);
    const at = inside(await screenOf(page, 1), g);
    await page.mouse.move(at.x, at.y);
    // The page's clock also runs in real time between steps: a little slack.
    await page.clock.runFor(500);
    assert.ok(await probe(page, () => window.__vm_probe.scene.ToolTip.Alpha) < 0.05);
    await page.clock.runFor(700);
    const tip = await probe(page, () => ({ a: window.__vm_probe.scene.ToolTip.Alpha, n: window.__vm_probe.scene.ToolTip.Name }));
    assert.deepEqual(tip, { a: 1, n: 'Tone' });
    await page.mouse.move(5, 5);
    await page.clock.runFor(250);
    assert.equal(await probe(page, () => window.__vm_probe.scene.ToolTip.Alpha), 0);
    await page.close();
  });
});
