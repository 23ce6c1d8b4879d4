// Opening and inserting documents on the built page: an unreadable text leaves the scene and says
// so, an open resets only after the text was read, inserts keep their sample references at top
// level and into an open Stage.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './harness.mjs';
import { block, eventsNamed, openWithPatch, probe } from './patchPage.mjs';

const RemoveBlock = 1;
const shared = sharedBrowser();
const sampled = {
  format: 'veskmurl.patch', version: 2,
  blocks: [block('s1', 'source.sample', 0, 0, { track: 'r1' }), block('f', 'fx.filter', 2, 0)],
  refs: { r1: { provider: 'freesound', id: 4411, name: 'Bell' } },
};

const open = (patch, bridge) => openWithPatch(shared, patch, bridge);
const events = eventsNamed;
const keys = (page) => probe(page, () => window.__vm_probe.blocks().map((b) => b.key));

describe('opening and inserting', () => {
  test('an unreadable text leaves the scene as it was and says so; a readable one resets and asks the native side', async () => {
    const page = await open({ blocks: [block('t', 'source.tone', 0, 0)] });
    for (const text of ['{"blocks": [', '[1, 2]', '{"format": "other", "blocks": []}']) {
      assert.equal(await probe(page, (t) => window.__vm_probe.documents.applyText(t, 'open', 'song.veskmurl'), text), false);
    }
    assert.deepEqual(await keys(page), ['t']);
    assert.equal(await probe(page, () => window.__vm_probe.scene.lastMessage), "song.veskmurl couldn't be read as a VeskMurl patch.");
    assert.deepEqual(await events(page, 'vm_patchApply'), []);
    const removes = async () => (await events(page, 'vm_commands')).flatMap((p) => p.commands).filter((c) => c.type === RemoveBlock);
    assert.equal((await removes()).length, 0);
    assert.ok(await probe(page, (t) => window.__vm_probe.documents.applyText(t, 'open', 'bells.veskmurl'), JSON.stringify(sampled)));
    const [apply] = await events(page, 'vm_patchApply');
    assert.equal(apply.mode, 'open');
    assert.deepEqual(JSON.parse(apply.patch).refs, sampled.refs);
    assert.equal((await removes()).length, 1, 'the scene was reset once the text was read');
    await page.close();
  });

  test('an insert keeps its sample references and places the new blocks when vm_patch arrives', async () => {
    const page = await open({ blocks: [block('s1', 'source.tone', 0, 0)] });
    await probe(page, (d) => window.__vm_probe.documents.apply(d, 'insert'), sampled);
    const [apply] = await events(page, 'vm_patchApply');
    const part = JSON.parse(apply.patch);
    assert.equal(apply.mode, 'insert');
    assert.deepEqual(part.blocks.map((b) => b.id), ['b1', 'f'], 'a taken key becomes b1');
    assert.deepEqual(part.refs, sampled.refs);
    await probe(page, (p) => window.__fakeBridge.sendPatch({ patch: p }),
      { version: 2, blocks: [block('s1', 'source.tone', 0, 0), ...part.blocks], refs: part.refs });
    await page.clock.runFor(50);
    assert.deepEqual(await probe(page, () => window.__vm_probe.input.placing?.ids), [2, 3]);
    await page.close();
  });

  test('Escape while placing discards the placed blocks and their undo entry', async () => {
    const page = await open({ blocks: [block('st', 'source.stage', 0, 0)], macros: [{ block: 'st', blocks: [block('f', 'fx.chorus', 0, 0)] }] });
    await probe(page, () => window.__vm_probe.stages.openStage(1));
    await probe(page, (d) => window.__vm_probe.documents.apply(d, 'insert'), sampled);
    assert.equal((await keys(page)).length, 3);
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 1);
    await page.keyboard.press('Escape');
    assert.deepEqual(await keys(page), ['f'], 'the first Escape ends placing, the Stage stays open');
    assert.equal(await probe(page, () => window.__vm_probe.undoDepth()), 0);
    assert.equal(await probe(page, () => window.__vm_probe.input.placing), null);
    await page.keyboard.press('Escape');
    assert.deepEqual(await keys(page), ['st'], 'the next one closes the Stage');
    await page.close();
  });

  test('an insert into an open Stage makes the blocks there, without Stages, and joins their refs', async () => {
    const page = await open({ blocks: [block('st', 'source.stage', 0, 0)], macros: [{ block: 'st', blocks: [block('f', 'fx.chorus', 0, 0)] }] });
    await probe(page, () => window.__vm_probe.stages.openStage(1));
    const withStage = { ...sampled, blocks: [...sampled.blocks, block('x', 'source.stage', 5, 5)] };
    await probe(page, (d) => window.__vm_probe.documents.apply(d, 'insert'), withStage);
    assert.deepEqual(await events(page, 'vm_patchApply'), []);
    assert.deepEqual(await keys(page), ['f', 's1', 'b2']);
    assert.deepEqual(await probe(page, () => window.__vm_probe.sceneRefs()), sampled.refs);
    const adds = (await events(page, 'vm_commands')).flatMap((p) => p.commands).filter((c) => c.type === 0 && c.stage === 1);
    assert.equal(adds.find((c) => c.key === 's1')?.track, 'r1', 'the AddBlock names its sample');
    assert.equal((await probe(page, () => window.__vm_probe.input.placing?.ids))?.length, 2);
    await page.close();
  });
});
