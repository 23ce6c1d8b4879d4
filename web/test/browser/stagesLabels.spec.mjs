// Stages and labels on the built page with real input: wrapping a selection with the MAKE STAGE
// button, adding blocks to a Stage, opening and closing one, and labels made from the menu and
// edited in their field.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './harness.mjs';
import { block, engineCommands, eventsNamed, openWithPatch, probe } from './patchPage.mjs';

const AddBlock = 0;
const MoveBlock = 2;
const shared = sharedBrowser();

const open = (patch, bridge) => openWithPatch(shared, patch, bridge);

const positions = (page) => probe(page, () => window.__vm_probe.blocks().map((b) => [b.key, b.type, b.x, b.y]));
const events = eventsNamed;
const commands = engineCommands;
const macros = (page) => probe(page, () => window.__vm_probe.exportDocument().macros ?? []);
const gridPixels = (page) => probe(page, () => {
  const m = window.__vm_probe.renderer.m;
  return m.scaledGridSize / m.pixelRatio;
});

async function doubleClick(page, id) {
  const g = await gridPixels(page);
  const at = await probe(page, (i) => window.__vm_probe.blockScreen(i), id);
  for (let i = 0; i < 2; i += 1) {
    await page.mouse.move(at.x, at.y + 0.2 * g);
    await page.mouse.down();
    await page.clock.runFor(30);
    await page.mouse.up();
    await page.clock.runFor(60);
  }
}

describe('Stages', () => {
  test('MAKE STAGE wraps (2, 3), (4, 5), (6, 7) into a Stage at (4, 5) filled through the compiler; one undo restores them', async () => {
    const page = await open({ blocks: [block('a', 'source.tone', 2, 3), block('b', 'fx.filter', 4, 5), block('c', 'fx.reverb', 6, 7)],
      connectionOrder: [['a', 'b'], ['b', 'c']] });
    await page.mouse.move(640, 400);
    await page.keyboard.press('Control+A');
    await page.clock.runFor(50);
    const button = await probe(page, () => {
      const b = window.__vm_probe.makeStageBox();
      return b && { x: (b.x + b.w / 2) / devicePixelRatio, y: (b.y + b.h / 2) / devicePixelRatio };
    });
    assert.ok(button, 'the button is shown while blocks are selected');
    await page.mouse.click(button.x, button.y);
    await page.clock.runFor(100);
    const after = await positions(page);
    assert.equal(after.length, 1);
    assert.deepEqual(after[0].slice(1), ['source.stage', 4, 5]);
    const [contents] = await macros(page);
    assert.deepEqual(contents.blocks.map((b) => [b.id, b.x, b.y]), [['a', -2, -2], ['b', 0, 0], ['c', 2, 2]]);
    assert.deepEqual(contents.connectionOrder, [['a', 'b'], ['b', 'c']]);
    // The inner engine: the contents compiled, every command naming the Stage, AddBlocks with their keys.
    const stageId = await probe(page, () => window.__vm_probe.blocks()[0].id);
    const inner = (await commands(page)).filter((c) => c.stage === stageId);
    assert.deepEqual(inner.filter((c) => c.type === AddBlock).map((c) => [c.key, c.x, c.y]), [['a', -2, -2], ['b', 0, 0], ['c', 2, 2]]);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual((await positions(page)).map((p) => p.slice(0, 4)),
      [['a', 'source.tone', 2, 3], ['b', 'fx.filter', 4, 5], ['c', 'fx.reverb', 6, 7]]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('blocks at x 10 and 12 dropped into a Stage whose rightmost block is at x 3 land at x 7 and 9', async () => {
    const page = await open({ blocks: [block('s', 'source.stage', 0, 0), block('f', 'fx.filter', 10, 1), block('r', 'fx.reverb', 12, 3)],
      macros: [{ block: 's', blocks: [block('t', 'source.tone', 3, 0), block('f', 'fx.chorus', -1, 2)] }] });
    assert.ok(await probe(page, () => window.__vm_probe.stages.addTo(1, [2, 3])));
    const [contents] = await macros(page);
    // Existing mean y 1, moved mean y 2: dy -1; "f" was taken inside, so the newcomer is "f_2".
    assert.deepEqual(contents.blocks.map((b) => [b.id, b.x, b.y]), [['t', 3, 0], ['f', -1, 2], ['f_2', 7, 0], ['r', 9, 2]]);
    assert.deepEqual((await positions(page)).map((p) => p.slice(1)), [['source.stage', 0, 0]]);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual((await positions(page)).map((p) => p[0]).sort(), ['f', 'r', 's']);
    assert.equal((await macros(page))[0].blocks.length, 2);
    await page.close();
  });

  test('opening sends vm_stageView with its id, commands inside carry "stage", Escape closes with 0 and stores the contents', async () => {
    const page = await open({ blocks: [block('s', 'source.stage', 0, 0)],
      macros: [{ block: 's', blocks: [block('t', 'source.tone', 0, 0)] }] }, { innerIds: { s: { t: 1 } } });
    await doubleClick(page, 1);
    assert.deepEqual(await events(page, 'vm_stageView'), [{ stage: 1 }]);
    assert.deepEqual((await positions(page)).map((p) => p.slice(0, 2)), [['t', 'source.tone']]);
    const g = await gridPixels(page);
    const at = await probe(page, () => window.__vm_probe.blockScreen(1));
    await page.mouse.move(at.x, at.y + 0.3 * g);
    await page.mouse.down();
    await page.mouse.move(at.x + 2.1 * g, at.y + 0.3 * g, { steps: 8 });
    await page.mouse.up();
    const moves = (await commands(page)).filter((c) => c.type === MoveBlock);
    assert.ok(moves.length > 0 && moves.every((c) => c.stage === 1), JSON.stringify(moves));
    assert.equal((await events(page, 'vm_labels')).length, 0);
    await page.keyboard.press('Escape');
    await page.clock.runFor(100);
    assert.deepEqual(await events(page, 'vm_stageView'), [{ stage: 1 }, { stage: 0 }]);
    assert.deepEqual((await positions(page)).map((p) => p[0]), ['s']);
    const sent = await events(page, 'vm_macros');
    assert.deepEqual(sent.at(-1).macros[0].blocks.map((b) => [b.id, b.x, b.y]), [['t', 2, 0]]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

test('an opened Stage shows its contents inside its frame', async () => {
  const page = await open({ blocks: [block('s', 'source.stage', 0, 0)],
    macros: [{ block: 's', blocks: [block('a', 'source.tone', -40, -6), block('b', 'fx.filter', 40, 6)] }] });
  await probe(page, () => window.__vm_probe.stages.openStage(1));
  await page.clock.runFor(100);
  const inside = await probe(page, () => {
    const f = window.__vm_probe.stageFrame();
    const r = devicePixelRatio;
    return window.__vm_probe.blocks().map((b) => {
      const p = window.__vm_probe.blockScreen(b.id);
      return p.x * r > f.x && p.x * r < f.x + f.w && p.y * r > f.y && p.y * r < f.y + f.h;
    });
  });
  assert.deepEqual(inside, [true, true]);
  await page.close();
});

describe('labels', () => {
  async function dragLabelFromMenu(page) {
    const tab = await probe(page, () => {
      const h = window.__vm_probe.scene.Header;
      const t = h.Tabs().find((x) => x.name === 'INTERACTION');
      return { x: (t.x + t.w / 2) / devicePixelRatio, y: (h.menuRowTop() + 30 * h.u) / devicePixelRatio };
    });
    await page.mouse.click(tab.x, tab.y);
    await page.clock.runFor(700);
    const item = await probe(page, () => {
      const h = window.__vm_probe.scene.Header;
      const it = h.Items().find((i) => i.item.id === 'Label');
      return { x: it.x / devicePixelRatio, y: it.y / devicePixelRatio, bottom: h.Bottom() / devicePixelRatio };
    });
    await page.mouse.move(item.x, item.y);
    await page.mouse.down();
    await page.mouse.move(item.x, item.bottom + 150, { steps: 10 });
    await page.mouse.up();
    await page.clock.runFor(50);
  }

  test('a new label edited to empty is gone entirely; an old one comes back with its text on undo', async () => {
    const page = await open({ blocks: [], labels: [{ id: 'l1', text: 'DRUMS', x: 2, y: 2 }] });
    await dragLabelFromMenu(page);
    const field = await probe(page, () => window.__vm_probe.labelEditor()?.value);
    assert.equal(field, 'LABEL');
    assert.equal(await probe(page, () => window.__vm_probe.exportDocument().labels.length), 2);
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await page.clock.runFor(50);
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels.map((l) => l.text)), ['DRUMS']);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 0, 'the creation entry went with it');
    // The old label: a click opens its field, an empty text removes it, undo restores it.
    const box = (await probe(page, () => window.__vm_probe.labelBoxes()))[0];
    await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
    await page.clock.runFor(50);
    assert.equal(await probe(page, () => window.__vm_probe.labelEditor()?.value), 'DRUMS');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels ?? []), []);
    await probe(page, () => window.__vm_probe.undo());
    await page.clock.runFor(50);
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels), [{ id: 'l1', text: 'DRUMS', x: 2, y: 2 }]);
    assert.deepEqual((await events(page, 'vm_labels')).at(-1).labels, [{ id: 'l1', text: 'DRUMS', x: 2, y: 2 }]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a label in a larger selection moves the selection by whole cells; on the trash it goes with undo', async () => {
    const page = await open({ blocks: [block('t', 'source.tone', 0, 0)], labels: [{ id: 'l1', text: 'HI', x: 0, y: 3 }] });
    await page.mouse.move(640, 400);
    await page.keyboard.press('Control+A');
    const g = await gridPixels(page);
    const box = (await probe(page, () => window.__vm_probe.labelBoxes()))[0];
    const from = { x: box.x + box.w / 2, y: box.y + box.h / 2 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 2.2 * g, from.y + 0.1 * g, { steps: 8 });
    await page.mouse.up();
    await page.clock.runFor(50);
    assert.deepEqual((await positions(page)).map((p) => p.slice(2)), [[2, 0]]);
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels.map((l) => [l.x, l.y])), [[2, 3]]);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    const moved = (await probe(page, () => window.__vm_probe.labelBoxes()))[0];
    await page.mouse.move(moved.x + moved.w / 2, moved.y + moved.h / 2);
    await page.mouse.down();
    await page.mouse.move(1270, 790, { steps: 12 });
    await page.mouse.up();
    await page.clock.runFor(50);
    assert.deepEqual(await positions(page), []);
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels ?? []), []);
    await probe(page, () => window.__vm_probe.undo());
    assert.deepEqual((await positions(page)).map((p) => p.slice(2)), [[2, 0]]);
    assert.deepEqual(await probe(page, () => window.__vm_probe.exportDocument().labels.map((l) => [l.id, l.x, l.y])), [['l1', 2, 3]]);
    await page.close();
  });

  test('at a small zoom the label field stays at 16 CSS pixels, scaled down to the label size', async () => {
    const page = await open({ blocks: [], labels: [{ id: 'l1', text: 'LOW', x: 0, y: 0 }], view: { x: 0, y: 0, zoom: 0.5 } });
    const box = (await probe(page, () => window.__vm_probe.labelBoxes()))[0];
    await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
    await page.clock.runFor(50);
    const style = await probe(page, () => {
      const input = document.getElementById('labelEdit');
      const m = window.__vm_probe.renderer.metrics();
      return { font: getComputedStyle(input).fontSize, transform: input.style.transform, size: Math.max(1, Math.round(12 * m.scaledUnit)) / m.pixelRatio };
    });
    assert.equal(style.font, '16px');
    assert.ok(style.size < 16);
    assert.equal(style.transform, `scale(${style.size / 16})`);
    await page.close();
  });
});
