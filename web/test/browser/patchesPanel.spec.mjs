// The patches panel on the built page with the fake native side answering its file requests: the
// Open list, opening and inserting presets and files, the unsaved-changes question, saving,
// removing, share links and picked files. Presses are real mouse clicks on the drawn controls.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, sharedBrowser } from './harness.mjs';
import { block, eventsNamed, openWithPatch, probe } from './patchPage.mjs';

const shared = sharedBrowser();
const RemoveBlock = 1;
const folder = [
  { name: 'Newest Song', path: '/home/u/Music/VeskMurl/Newest Song.veskmurl', modified: Date.UTC(2026, 11, 24) },
  { name: 'Old Song', path: '/home/u/Music/VeskMurl/Old Song.veskmurl', modified: Date.UTC(2025, 2, 1) },
];
const twoTones = { blocks: [block('a', 'source.tone', 0, 0), block('b', 'source.tone', 2, 0)] };

const panelState = (page) => probe(page, () => {
  const p = window.__vm_probe.scene.PatchesPanel;
  return { open: p.Open, tab: p.Tab, view: p.View, title: p.Title, items: p.Items.map((i) => i.key), picked: p.Picked && { title: p.Picked.title, error: p.Picked.error ?? null } };
});
const keys = (page) => probe(page, () => window.__vm_probe.blocks().map((b) => b.key));
const lastReq = async (page, name) => (await eventsNamed(page, name)).at(-1)?.req;
const answer = (page, name, payload) => probe(page, ([n, p]) => window.__fakeBridge.send(n, p), [name, payload]);

// A click on a drawn control of the panel (by its box name and, for list rows, the row).
async function click(page, name, row) {
  await page.clock.runFor(50);
  const at = await probe(page, ([n, i]) => {
    const c = window.__vm_probe.scene.PatchesPanel.centreOf(n, i ?? undefined);
    return c && { x: c.x / devicePixelRatio, y: c.y / devicePixelRatio };
  }, [name, row ?? null]);
  assert.ok(at, `${name}${row === undefined ? '' : ` of row ${row}`} is not on screen`);
  await page.mouse.click(at.x, at.y);
  await page.clock.runFor(50);
}

const shown = async (page, name, row) => probe(page, ([n, i]) => !!window.__vm_probe.scene.PatchesPanel.centreOf(n, i ?? undefined), [name, row ?? null]);

// The panel on the Open tab with the folder's listing answered.
async function openList(page, items = folder) {
  await probe(page, () => window.__vm_probe.scene.PatchesPanel.OpenPanel(1));
  await answer(page, 'vm_patchList', { req: await lastReq(page, 'vm_patchList'), items });
  await page.clock.runFor(1000);
}

describe('the patches panel', () => {
  test('the Open list shows the folder files newest first as sent, then the presets by file name; the tab is kept', async () => {
    const page = await openWithPatch(shared, twoTones);
    await probe(page, () => window.__vm_probe.actions.run('openPatchesPanel', 'stored'));
    await page.clock.runFor(1000);
    assert.equal((await panelState(page)).tab, 0, 'nothing stored: the first tab');
    await click(page, 'tab1');
    await answer(page, 'vm_patchList', { req: await lastReq(page, 'vm_patchList'), items: folder });
    await page.clock.runFor(1000);
    const state = await panelState(page);
    assert.deepEqual(state.items.slice(0, 2), [`file:${folder[0].path}`, `file:${folder[1].path}`]);
    const presets = state.items.slice(2);
    assert.ok(presets.includes('preset:04-rotating-sequencer.veskmurl'));
    assert.deepEqual(presets, [...presets].sort(), 'presets in file-name order');
    assert.ok(presets.every((key) => key.startsWith('preset:')));
    for (const row of [0, 1]) assert.ok(await shown(page, 'bin', row), 'folder files can be removed');
    assert.equal(await shown(page, 'bin', 2), false, 'presets cannot');
    assert.equal(await probe(page, () => localStorage.getItem('veskmurl.patchesTab')), '1');
    await click(page, 'close');
    await page.clock.runFor(600);
    assert.equal((await panelState(page)).open, false);
    await probe(page, () => window.__vm_probe.actions.run('openPatchesPanel', 'stored'));
    assert.equal((await panelState(page)).tab, 1, 'the header opens the stored tab');
    await page.close();
  });

  test('a preset over unsaved changes asks first; Open Anyway opens it and names the patch after it', async () => {
    const page = await openWithPatch(shared, twoTones);
    await openList(page);
    const preset = (await panelState(page)).items.indexOf('preset:04-rotating-sequencer.veskmurl');
    await click(page, 'open', preset);
    assert.equal((await panelState(page)).view, 'confirm');
    assert.deepEqual(await eventsNamed(page, 'vm_patchApply'), [], 'nothing opened yet');
    await click(page, 'confirmCancel');
    assert.equal((await panelState(page)).view, 'list');
    assert.deepEqual(await keys(page), ['a', 'b']);
    await click(page, 'open', preset);
    await click(page, 'confirmOpenAnyway');
    const [apply] = await eventsNamed(page, 'vm_patchApply');
    assert.equal(apply.mode, 'open');
    assert.ok(JSON.parse(apply.patch).blocks.some((b) => b.id === 'laser'));
    assert.equal((await panelState(page)).title, 'Rotating Sequencer');
    await page.clock.runFor(600);
    assert.equal((await panelState(page)).open, false, 'an open that went through closes the panel');
    // The native side answers with the merged document: now nothing is unsaved.
    await probe(page, (p) => window.__fakeBridge.sendPatch({ patch: p }), JSON.parse(apply.patch));
    await page.clock.runFor(50);
    assert.equal(await probe(page, () => window.__vm_probe.patchLibrary.isDirty()), false);
    await page.close();
  });

  test('a preset inserted into an open Stage adds its blocks there, leaving out its own Stages; Insert never asks', async () => {
    const page = await openWithPatch(shared, { blocks: [block('st', 'source.stage', 0, 0)], macros: [{ block: 'st', blocks: [block('f', 'fx.chorus', 0, 0)] }] });
    const staged = { format: 'veskmurl.patch', version: 2, meta: { title: 'Staged' },
      blocks: [block('n', 'source.noise', 0, 0), block('inner', 'source.stage', 3, 0)],
      macros: [{ block: 'inner', blocks: [block('q', 'fx.reverb', 0, 0)] }] };
    await probe(page, (text) => window.__vm_probe.patchLibrary.host.presets.push({ file: '09-staged.veskmurl', name: 'Staged', text }), JSON.stringify(staged));
    await probe(page, () => window.__vm_probe.stages.openStage(1));
    await openList(page, []);
    const row = (await panelState(page)).items.indexOf('preset:09-staged.veskmurl');
    await click(page, 'insert', row);
    assert.deepEqual(await keys(page), ['f', 'n'], 'the noise joins the Stage, the preset\'s Stage does not');
    assert.deepEqual(await eventsNamed(page, 'vm_patchApply'), []);
    const adds = (await eventsNamed(page, 'vm_commands')).flatMap((p) => p.commands).filter((c) => c.type === 0 && c.stage === 1);
    assert.deepEqual(adds.map((c) => c.key), ['n']);
    assert.notEqual((await panelState(page)).title, 'Staged', 'an insert keeps the patch\'s name');
    await page.close();
  });

  test('a file read that timed out fails with a message; its late vm_patchFile is shown in the file view', async () => {
    const page = await openWithPatch(shared, { blocks: [] });
    await openList(page);
    await click(page, 'open', 0);
    const [read] = await eventsNamed(page, 'vm_patchRead');
    assert.equal(read.path, folder[0].path);
    await page.clock.runFor(10500);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.errorText()), 'This patch couldn’t be opened. Check your connection and try again.');
    const text = JSON.stringify({ format: 'veskmurl.patch', version: 2, meta: { title: 'Late Night' }, blocks: [block('t', 'source.tone', 0, 0)] });
    await answer(page, 'vm_patchFile', { req: read.req, text, name: 'Newest Song', file: 'Newest Song.veskmurl', mode: 'open' });
    await page.clock.runFor(300);
    const state = await panelState(page);
    assert.equal(state.view, 'file');
    assert.deepEqual(state.picked, { title: 'Late Night', error: null });
    await click(page, 'fileOpen');
    const [apply] = await eventsNamed(page, 'vm_patchApply');
    assert.equal(apply.mode, 'open', 'an empty scene has nothing to lose: no question');
    assert.equal((await panelState(page)).title, 'Late Night');
    await page.close();
  });

  test('a broken file leaves the scene untouched, from the list or picked', async () => {
    const page = await openWithPatch(shared, twoTones);
    await openList(page);
    await click(page, 'open', 1);
    await click(page, 'confirmOpenAnyway');
    await answer(page, 'vm_patchFile', { req: await lastReq(page, 'vm_patchRead'), text: '{"blocks": [', name: 'Old Song', file: 'Old Song.veskmurl' });
    await page.clock.runFor(100);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.errorText()), "Old Song.veskmurl couldn't be read as a VeskMurl patch.");
    await click(page, 'openFromDevice');
    assert.deepEqual(await eventsNamed(page, 'vm_patchPick'), [{}]);
    await answer(page, 'vm_patchFile', { text: '[1, 2]', name: 'list', file: 'list.json', mode: 'choose' });
    await page.clock.runFor(100);
    const state = await panelState(page);
    assert.equal(state.view, 'file');
    assert.deepEqual(state.picked, { title: null, error: "list.json couldn't be read as a VeskMurl patch." });
    assert.equal(await shown(page, 'fileOpen'), false, 'nothing to open');
    await click(page, 'back');
    assert.deepEqual(await keys(page), ['a', 'b']);
    assert.deepEqual(await eventsNamed(page, 'vm_patchApply'), []);
    const removes = (await eventsNamed(page, 'vm_commands')).flatMap((p) => p.commands).filter((c) => c.type === RemoveBlock);
    assert.deepEqual(removes, []);
    await page.close();
  });

  test('"Saved" only after the file was written: a cancelled dialog says nothing, a failed write says so', async () => {
    const page = await openWithPatch(shared, twoTones);
    await probe(page, () => window.__vm_probe.scene.PatchesPanel.OpenPanel(0));
    await page.clock.runFor(1000);
    assert.ok((await panelState(page)).title.length > 0, 'a random title to start with');
    await click(page, 'titleField');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Night: Drive');
    const title = 'Night: Drive';
    assert.equal((await panelState(page)).title, title);
    const saveOnce = async (reply) => {
      await click(page, 'save');
      assert.equal(await shown(page, 'save'), false, 'disabled while the dialog is open');
      const save = (await eventsNamed(page, 'vm_patchSave')).at(-1);
      await answer(page, 'vm_patchSaved', { ...reply, req: save.req });
      await page.clock.runFor(100);
      return { save, flash: await probe(page, () => window.__vm_probe.scene.PatchesPanel.flashLabel('save')), message: await probe(page, () => window.__vm_probe.scene.lastMessage ?? null) };
    };
    const cancelled = await saveOnce({ ok: false, path: '', cancelled: true });
    assert.deepEqual(cancelled.save, { name: 'Night Drive', title, req: cancelled.save.req });
    assert.equal(cancelled.flash, null);
    assert.equal(cancelled.message, null);
    const failed = await saveOnce({ ok: false, path: '', cancelled: false });
    assert.equal(failed.flash, null);
    assert.equal(failed.message, "The patch file couldn't be saved.");
    assert.equal(await probe(page, () => window.__vm_probe.patchLibrary.isDirty()), true);
    const lists = (await eventsNamed(page, 'vm_patchList')).length;
    const saved = await saveOnce({ ok: true, path: `/m/${title}.veskmurl` });
    assert.equal(saved.flash, 'Saved');
    assert.equal((await eventsNamed(page, 'vm_patchList')).length, lists + 1, 'the list is read again');
    assert.equal(await probe(page, () => window.__vm_probe.patchLibrary.isDirty()), false);
    await page.clock.runFor(1600);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.flashLabel('save')), null, 'the flash lasts 1.5 s');
    await click(page, 'titleField');
    await click(page, 'close');
    assert.notEqual(await probe(page, () => document.activeElement?.id), 'patchTitleInput', 'the closed panel leaves the keys to the stage');
    await page.close();
  });

  test('a share link opens in the system browser; an empty scene offers neither button', async () => {
    const page = await openWithPatch(shared, { blocks: [block('r', 'source.recorder', 0, 0)] });
    await probe(page, () => window.__vm_probe.scene.PatchesPanel.OpenPanel(0));
    await page.clock.runFor(1000);
    await probe(page, () => window.__vm_probe.scene.PatchesPanel.setTitle('Bells & Drums'));
    await click(page, 'share');
    await page.clock.runFor(100);
    const [{ url }] = await eventsNamed(page, 'vm_openUrl');
    assert.match(url, /\?c=p[A-Za-z0-9_-]+&t=Bells%20%26%20Drums&share=1$/);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.flashLabel('share')), 'Opened');
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.host.shareWarning()).then((w) => w.startsWith('Note: Recorder recordings')), true);
    await probe(page, () => window.__vm_probe.actions.run('resetScene'));
    await page.clock.runFor(100);
    assert.equal(await shown(page, 'save'), false);
    assert.equal(await shown(page, 'share'), false);
    await page.close();
  });

  test('a refused delete keeps the row and says why; a delete the trash took removes it', async () => {
    const page = await openWithPatch(shared, { blocks: [] });
    await openList(page);
    await click(page, 'bin', 1);
    assert.equal((await panelState(page)).view, 'remove');
    await click(page, 'removeDelete');
    const [del] = await eventsNamed(page, 'vm_patchDelete');
    assert.equal(del.path, folder[1].path);
    await answer(page, 'vm_patchDeleted', { ok: false, req: del.req });
    await page.clock.runFor(100);
    assert.equal(await probe(page, () => window.__vm_probe.scene.lastMessage), "That patch file couldn't be moved to the Trash.");
    assert.ok((await panelState(page)).items.includes(`file:${folder[1].path}`));
    await answer(page, 'vm_patchList', { req: await lastReq(page, 'vm_patchList'), items: folder });
    await page.clock.runFor(100);
    assert.ok((await panelState(page)).items.includes(`file:${folder[1].path}`));
    await page.clock.runFor(4100);
    assert.equal(await probe(page, () => window.__vm_probe.scene.MessagePanel.Showing), false, 'the message lasts 4 s');
    await click(page, 'bin', 1);
    await click(page, 'removeDelete');
    await answer(page, 'vm_patchDeleted', { ok: true, req: await lastReq(page, 'vm_patchDelete') });
    await page.clock.runFor(100);
    assert.ok(!(await panelState(page)).items.includes(`file:${folder[1].path}`), 'gone at once, before the list is read again');
    await page.close();
  });

  test('the list scrolls by wheel and by a drag, and a drag presses nothing', async () => {
    const many = Array.from({ length: 30 }, (_, i) => ({ name: `Song ${i}`, path: `/m/Song ${i}.veskmurl`, modified: Date.UTC(2026, 0, 30 - i) }));
    const page = await openWithPatch(shared, { blocks: [] });
    await openList(page, many);
    const scroll = () => probe(page, () => window.__vm_probe.scene.PatchesPanel.Scroll);
    await page.mouse.move(640, 300);
    await page.mouse.wheel(0, 120);
    await page.clock.runFor(50);
    assert.equal(await scroll(), 120);
    const at = await probe(page, () => window.__vm_probe.scene.PatchesPanel.centreOf('open', 4));
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x, at.y - 100, { steps: 5 });
    await page.mouse.up();
    await page.clock.runFor(50);
    assert.equal(await scroll(), 220);
    assert.deepEqual(await eventsNamed(page, 'vm_patchRead'), [], 'the drag opened nothing');
    await page.close();
  });
  test('"Save First" opens only once the file was saved', async () => {
    const page = await openWithPatch(shared, twoTones);
    await openList(page);
    for (const [reply, opens] of [[{ ok: false, path: '', cancelled: true }, false], [{ ok: true, path: '/m/x.veskmurl' }, true]]) {
      await click(page, 'open', 2);
      await click(page, 'confirmSaveFirst');
      assert.deepEqual(await eventsNamed(page, 'vm_patchApply'), [], 'nothing opens while the dialog is open');
      await answer(page, 'vm_patchSaved', { ...reply, req: await lastReq(page, 'vm_patchSave') });
      await page.clock.runFor(100);
      assert.equal((await eventsNamed(page, 'vm_patchApply')).length, opens ? 1 : 0, JSON.stringify(reply));
      if (!opens) assert.equal((await panelState(page)).view, 'list');
    }
    await page.close();
  });

  test('outside the deliverables a patch file dropped on the page opens from the file view', async () => {
    const page = await openPage(shared.browser.context, shared.server.url, { plugin: false });
    await page.clock.runFor(300);
    const text = JSON.stringify({ format: 'veskmurl.patch', version: 2, blocks: [block('t', 'source.tone', 0, 0)] });
    await probe(page, (t) => {
      const data = new DataTransfer();
      data.items.add(new File([t], 'Dropped Song.veskmurl', { type: 'application/json' }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, clientX: 300, clientY: 300, bubbles: true, cancelable: true }));
    }, text);
    await page.clock.runFor(1000);
    const state = await panelState(page);
    assert.deepEqual([state.open, state.tab, state.view, state.picked], [true, 1, 'file', { title: 'Dropped Song', error: null }]);
    assert.ok(state.items.length > 0 && state.items.every((key) => key.startsWith('preset:')), 'no folder without the native side');
    await click(page, 'fileOpen');
    assert.deepEqual(await keys(page), ['t']);
    assert.equal((await panelState(page)).title, 'Dropped Song');
    assert.equal(await probe(page, () => window.__vm_probe.patchLibrary.isDirty()), false);
    await page.close();
  });
});
