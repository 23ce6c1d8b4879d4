// The header's block menus on the built page with real mouse input: the plug-in names, the items
// shown at top level and inside a Stage, a block dragged out of a drop-down, a sideways drag that
// makes nothing, and the new-scene control with its confirmation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './harness.mjs';
import { block, engineCommands, openWithPatch, probe } from './patchPage.mjs';

const shared = sharedBrowser();

const open = (patch, bridge) => openWithPatch(shared, patch, bridge);

const blocks = (page) => probe(page, () => window.__vm_probe.blocks().map((b) => [b.key, b.type, b.x, b.y]));

// Tab and item centres in CSS pixels, read from the header's own geometry.
const tabCentre = (page, name) => probe(page, (n) => {
  const h = window.__vm_probe.scene.Header;
  const r = devicePixelRatio;
  const tab = h.Tabs().find((t) => t.name === n);
  const top = h.menuRowTop();
  return { x: (tab.x + tab.w / 2) / r, y: (top + 30 * h.u) / r };
}, name);
const itemCentre = (page, menuId) => probe(page, (id) => {
  const h = window.__vm_probe.scene.Header;
  const it = h.Items().find((i) => i.item.id === id);
  return it ? { x: it.x / devicePixelRatio, y: it.y / devicePixelRatio, bottom: h.Bottom() / devicePixelRatio } : null;
}, menuId);
const itemNames = (page, category) => probe(page, (c) => {
  const h = window.__vm_probe.scene.Header;
  return h.Menus().find((m) => m.name === c).items.map((i) => i.name.toUpperCase());
}, category);

async function openMenu(page, name) {
  const at = await tabCentre(page, name);
  await page.mouse.click(at.x, at.y);
  await page.clock.runFor(700);
}

describe('block menus', () => {
  test('the Source menu shows "AUDIO INPUT" and dragging it out makes a source.microphone block', async () => {
    const page = await open({ blocks: [] });
    assert.deepEqual(await itemNames(page, 'Source'),
      ['TONE', 'NOISE', 'WAVETABLE', 'SAMPLE', 'GRANULAR', 'AUDIO INPUT', 'RECORDER', 'SAMPLEGEN', 'STAGE']);
    assert.deepEqual(await itemNames(page, 'Interaction'), ['COMPUTER KEYBOARD', 'MIDI INPUT', 'TOUCHPAD', 'LABEL'],
      'no "Stage In" at top level');
    await openMenu(page, 'SOURCE');
    const item = await itemCentre(page, 'Microphone');
    await page.mouse.move(item.x, item.y);
    await page.mouse.down();
    await page.mouse.move(item.x, item.bottom + 120, { steps: 10 });
    await page.mouse.move(item.x + 40, item.bottom + 160, { steps: 4 });
    await page.mouse.up();
    await page.clock.runFor(100);
    const made = await blocks(page);
    assert.equal(made.length, 1);
    assert.equal(made[0][1], 'source.microphone');
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1, 'one undo entry, no move entry');
    const adds = (await engineCommands(page)).filter((c) => c.type === 0);
    assert.equal(adds.length, 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a sideways drag inside the drop-down makes nothing', async () => {
    const page = await open({ blocks: [] });
    await openMenu(page, 'EFFECT');
    const item = await itemCentre(page, 'AutoWah');
    await page.mouse.move(item.x, item.y);
    await page.mouse.down();
    await page.mouse.move(item.x + 300, item.y + 10, { steps: 10 });
    await page.mouse.up();
    await page.clock.runFor(100);
    assert.deepEqual(await blocks(page), []);
    await page.close();
  });

  test('inside a Stage the Source menu has no "Stage" and Interaction has "Stage In"', async () => {
    const page = await open({ blocks: [block('s', 'source.stage', 0, 0)], macros: [{ block: 's', blocks: [block('t', 'source.tone', 1, 0)] }] });
    assert.ok(await probe(page, () => window.__vm_probe.stages.openStage(1)));
    assert.ok(!(await itemNames(page, 'Source')).includes('STAGE'));
    assert.ok((await itemNames(page, 'Interaction')).includes('STAGE IN'));
    await page.close();
  });

  test('the new-scene control clears the stage only after its tick', async () => {
    const page = await open({ blocks: [block('t', 'source.tone', 0, 0)] });
    await page.clock.runFor(700);
    const icon = await probe(page, () => ({ x: 25 * window.__vm_probe.scene.Header.u / devicePixelRatio, y: 30 * window.__vm_probe.scene.Header.u / devicePixelRatio }));
    await page.mouse.click(icon.x, icon.y);
    await page.clock.runFor(600);
    assert.equal(await probe(page, () => window.__vm_probe.scene.CreateNew.Confirming), true);
    const strip = await probe(page, () => {
      const s = window.__vm_probe.scene;
      const u = s.Header.u;
      return { cross: 190 * u / devicePixelRatio, tick: 130 * u / devicePixelRatio, y: (s.Header.Bottom() + 20 * u) / devicePixelRatio };
    });
    await page.mouse.click(strip.cross, strip.y);
    await page.clock.runFor(400);
    assert.equal((await blocks(page)).length, 1, 'the cross keeps the scene');
    await page.mouse.click(icon.x, icon.y);
    await page.clock.runFor(600);
    await page.mouse.click(strip.tick, strip.y);
    await page.clock.runFor(400);
    assert.deepEqual(await blocks(page), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
