// The site parts of the patches panel on the built page, against the fake site on loopback:
// share links saved on the site with unique titles, the site saves in the Open list, the
// gallery, likes and the credit line. Presses are real mouse clicks on the drawn controls.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, sharedBrowser } from './harness.mjs';
import { block } from './patchPage.mjs';
import { installPatchStore, startFakeSite } from '../site/fakeSite.mjs';

const shared = sharedBrowser();
const key = `vmk_${'q'.repeat(32)}`;
const twoTones = { version: 2, blocks: [block('a', 'source.tone', 0, 0), block('b', 'source.tone', 2, 0)] };
let site;
let store;
let routed = null;

before(async () => { site = await startFakeSite(); });
after(() => site.close());
beforeEach(() => {
  site.requests.length = 0;
  store = installPatchStore(site, { pageSize: 2 });
  site.route('GET /api/me', { body: { user: { handle: 'ann' } } });
});

async function started({ signedIn = true, patch = twoTones } = {}) {
  routed ??= (async () => {
    await shared.browser.context.addInitScript((base) => { window.__vm_pluginSite = base; }, site.base);
    await shared.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.url.replace(/\/$/, '') });
  })();
  await routed;
  const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch, account: signedIn ? { key, handle: 'ann' } : {} }, clock: false });
  await page.waitForFunction(() => window.__vm_probe.started);
  if (signedIn) await page.waitForFunction(() => window.__vm_probe.site.signedIn && window.__vm_probe.scene.SettingsPanel.host.account.Account?.handle === 'ann');
  return page;
}

const probe = (page, fn, arg) => page.evaluate(fn, arg);
const panelState = (page) => probe(page, () => {
  const p = window.__vm_probe.scene.PatchesPanel;
  return { open: p.Open, tab: p.Tab, view: p.View, title: p.Title, items: p.Items.map((i) => i.key) };
});

// A click on a drawn control of the resting panel (by its box name and, for list rows, the row).
async function click(page, name, row) {
  const at = await page.waitForFunction(([n, i]) => {
    const p = window.__vm_probe.scene.PatchesPanel;
    window.__vm_probe.renderer.redraw();
    const c = p.settled() && p.centreOf(n, i ?? undefined);
    return c && { x: c.x / devicePixelRatio, y: c.y / devicePixelRatio };
  }, [name, row ?? null]);
  const { x, y } = await at.jsonValue();
  await page.mouse.click(x, y);
}

// The panel on `tab`, the native side answering the folder listing with no files.
async function openPanel(page, tab) {
  await probe(page, (t) => window.__vm_probe.scene.PatchesPanel.OpenPanel(t), tab);
  const req = await page.waitForFunction(() => window.__fakeBridge.of('vm_patchList').at(-1)?.req);
  await probe(page, (r) => window.__fakeBridge.send('vm_patchList', { req: r, items: [] }), await req.jsonValue());
  await page.waitForFunction(() => window.__vm_probe.scene.PatchesPanel.settled() && !window.__vm_probe.scene.PatchesPanel.ItemsLoading);
}

// An answer the fake site holds back until the test lets it go.
function heldBack() {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  return { gate, release };
}

describe('share links saved on the site', () => {
  test('a title one of the saves has gets " (2)", the next save " (3)"; the link is copied', async () => {
    store.add('a000000001', { title: 'Night Drive', by: 'ann' });
    const page = await started();
    await openPanel(page, 0);
    await probe(page, () => window.__vm_probe.scene.PatchesPanel.setTitle('Night Drive'));
    await click(page, 'save');
    await page.waitForFunction(() => window.__vm_probe.sitePatch.link?.id);
    const link = await probe(page, () => window.__vm_probe.sitePatch.link);
    assert.deepEqual([link.title, link.owned], ['Night Drive (2)', true]);
    assert.equal(link.url, `${site.base}?c=${link.id}&t=Night%20Drive%20(2)`);
    assert.equal((await panelState(page)).title, 'Night Drive (2)');
    assert.equal(await probe(page, () => navigator.clipboard.readText()), link.url);
    assert.equal(await probe(page, () => document.getElementById('patchUrlText').value), link.url);
    assert.equal(await probe(page, () => window.__vm_probe.patchLibrary.isDirty()), false, 'the save counts as saved');
    // The link is current: no main button, no Save As, until the scene changes.
    assert.equal(await probe(page, () => !!window.__vm_probe.scene.PatchesPanel.centreOf('saveAs')), false);
    await probe(page, () => {
      const id = window.__vm_probe.blocks()[0].id;
      window.__vm_probe.scene.setParam(id, 'gain', 0.25);
      window.__vm_probe.scene.PatchesPanel.setTitle('Night Drive');
    });
    await click(page, 'saveAs');
    await page.waitForFunction(() => window.__vm_probe.scene.PatchesPanel.Title === 'Night Drive (3)');
    const posts = site.find('POST', 'patches').map((r) => r.body);
    assert.deepEqual(posts.map((b) => [b.title, b.parent ?? null, b.gallery]), [['Night Drive (2)', null, true], ['Night Drive (3)', link.id, true]]);
    assert.match(posts[0].thumb, /^iVBORw0KGgo/, 'a PNG picture of the stage');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('site saves in the Open list', () => {
  test('listed first; a save deleted on the site is taken off the list when opened; the bin deletes one', async () => {
    store.add('a000000001', { title: 'Kept', by: 'ann', updated: Date.UTC(2026, 11, 1) });
    store.add('b000000002', { title: 'Gone', by: 'ann' });
    site.route('GET /api/patches/b000000002', { status: 410 });
    const page = await started();
    await openPanel(page, 1);
    const items = (await panelState(page)).items;
    assert.deepEqual(items.slice(0, 2), ['acct:a000000001', 'acct:b000000002']);
    assert.equal(await probe(page, () => window.__vm_probe.scene.PatchesPanel.Items[0].detail), 'Saved 1 Dec 2026');
    await click(page, 'insert', 1);
    await page.waitForFunction(() => window.__vm_probe.scene.PatchesPanel.errorText() === 'This patch has been deleted.');
    assert.deepEqual((await panelState(page)).items.slice(0, 1), ['acct:a000000001']);
    await click(page, 'bin', 0);
    assert.equal((await panelState(page)).view, 'remove');
    assert.match(await probe(page, () => window.__vm_probe.patchLibrary.removeLine(window.__vm_probe.scene.PatchesPanel.PendingRemoval)), /^Anyone with the link/);
    await click(page, 'removeDelete');
    await page.waitForFunction(() => window.__vm_probe.scene.lastMessage === 'Patch deleted');
    assert.equal(site.find('DELETE', 'patches/a000000001').length, 1);
    assert.equal(store.patches.has('a000000001'), false);
    await page.waitForFunction(() => !window.__vm_probe.scene.PatchesPanel.Items.some((i) => i.key.startsWith('acct:')));
    await page.close();
  });
});

describe('the gallery', () => {
  const ids = (page) => probe(page, () => window.__vm_probe.gallery.items.map((i) => i.id));

  test('pages come by themselves without repeats; an older search answering last is dropped; the sort is stored', async () => {
    for (const [id, title] of [['a000000001', 'Night One'], ['b000000002', 'Night Two'], ['c000000003', 'Night Three'], ['d000000004', 'Old Thing']]) store.add(id, { title });
    const page = await started({ signedIn: false });
    await openPanel(page, 2);
    // Two pages of two fill the short list without a press.
    await page.waitForFunction(() => window.__vm_probe.gallery.items.length === 4 && !window.__vm_probe.gallery.more);
    assert.deepEqual(site.find('GET', 'gallery').map((r) => [r.query.get('sort'), r.query.get('page')]), [['popular', '1'], ['popular', '2']]);
    // The search for "old" waits at the site while the search for "night" answers.
    const held = heldBack();
    site.route('GET /api/gallery', (r) => (r.query.get('q') === 'old' ? held.gate.then(() => store.gallery(r)) : store.gallery(r)));
    await page.click('#gallerySearchInput');
    await page.keyboard.type('old');
    await page.keyboard.press('Enter');
    await page.fill('#gallerySearchInput', 'night');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__vm_probe.gallery.items.length === 3 && !window.__vm_probe.gallery.more);
    const oldAnswer = page.waitForResponse((r) => r.url().includes('q=old'));
    held.release();
    await (await oldAnswer).finished();
    await probe(page, () => new Promise((r) => setTimeout(r, 50)));
    assert.deepEqual(await ids(page), ['a000000001', 'b000000002', 'c000000003']);
    assert.equal(await probe(page, () => window.__vm_probe.gallery.query), 'night');
    await click(page, 'sort', 2);
    await page.waitForFunction(() => window.__vm_probe.gallery.sort === 'new' && !window.__vm_probe.gallery.loading);
    assert.equal(await probe(page, () => localStorage.getItem('veskmurl.gallerySort')), 'new');
    const sorted = site.find('GET', 'gallery').filter((r) => r.query.get('sort') === 'new')[0].query;
    assert.deepEqual([sorted.get('q'), sorted.get('page')], ['night', '1']);
    await page.close();
  });

  test('the site out of reach: "The gallery is not available here."', async () => {
    site.route('GET /api/gallery', 'drop');
    const page = await started({ signedIn: false });
    await openPanel(page, 2);
    await page.waitForFunction(() => window.__vm_probe.gallery.message === 'The gallery is not available here.');
    await page.close();
  });
});

describe('likes', () => {
  const likeState = (page) => probe(page, () => {
    const { liked, likes } = window.__vm_probe.gallery.items[0];
    return { liked, likes };
  });

  test('a like pressed twice quickly sends on, then off, one at a time; the last answer sets the count', async () => {
    const liked = store.add('a000000001', { title: 'Night One', likes: 4 });
    const page = await started();
    await openPanel(page, 2);
    await page.waitForFunction(() => window.__vm_probe.gallery.items.length === 1);
    const held = heldBack();
    let first = true;
    site.route('POST /api/gallery/a000000001/like', (r) => {
      if (!first) return store.like('a000000001', r);
      first = false;
      return held.gate.then(() => store.like('a000000001', r));
    });
    await click(page, 'like', 0);
    assert.deepEqual(await likeState(page), { liked: true, likes: 5 }, 'the mark changes at once');
    await click(page, 'like', 0);
    assert.deepEqual(await likeState(page), { liked: false, likes: 4 });
    assert.equal(site.find('POST', 'gallery/a000000001/like').length, 1, 'one request in flight');
    liked.likes = 40; // others liked it meanwhile
    held.release();
    await page.waitForFunction(() => window.__vm_probe.gallery.items[0].likes === 40);
    assert.deepEqual(site.find('POST', 'gallery/a000000001/like').map((r) => r.body.on), [true, false]);
    assert.deepEqual(await likeState(page), { liked: false, likes: 40 });
    await page.close();
  });

  test('signed out, a like opens the account page instead', async () => {
    store.add('a000000001', { title: 'Night One' });
    const page = await started({ signedIn: false });
    await openPanel(page, 2);
    await page.waitForFunction(() => window.__vm_probe.gallery.items.length === 1);
    await click(page, 'like', 0);
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.Open && !window.__vm_probe.scene.PatchesPanel.Open);
    assert.equal(await probe(page, () => window.__vm_probe.scene.SettingsPanel._OpenTab), 3);
    assert.equal(site.find('POST', 'gallery/a000000001/like').length, 0);
    await page.close();
  });
});

describe('the credit line', () => {
  const clickLink = async (page, name) => {
    const at = await page.waitForFunction((n) => {
      window.__vm_probe.renderer.redraw();
      const b = window.__vm_probe.creditLine.LinkBoxes().find((box) => box.name === n);
      return b && { x: (b.x + b.w / 2) / devicePixelRatio, y: (b.y + b.h / 2) / devicePixelRatio };
    }, name);
    const { x, y } = await at.jsonValue();
    await page.mouse.click(x, y);
  };

  test('an opened gallery patch by someone else credits its author; the author searches, the mark likes', async () => {
    const patch = { format: 'veskmurl.patch', version: 2, blocks: [block('t', 'source.tone', 1, 1)] };
    store.add('b000000002', { title: 'Night Two', by: 'bob', likes: 3, views: 1, patch });
    const page = await started();
    await openPanel(page, 2);
    await click(page, 'open', 0);
    await click(page, 'confirmOpenAnyway');
    await page.waitForFunction(() => window.__fakeBridge.of('vm_patchApply').length === 1);
    await probe(page, (p) => window.__fakeBridge.sendPatch({ patch: p }), patch);
    await page.waitForFunction(() => !window.__vm_probe.scene.PatchesPanel.Open);
    assert.deepEqual(await probe(page, () => window.__vm_probe.sitePatch.credit), { id: 'b000000002', title: 'Night Two', by: 'bob', published: true, liked: false, likes: 3, views: 1 });
    assert.deepEqual(await probe(page, () => window.__vm_probe.creditLine.LinkBoxes().map((b) => b.name)), ['author', 'like', 'account']);
    await clickLink(page, 'like');
    await page.waitForFunction(() => window.__vm_probe.sitePatch.credit.likes === 4);
    assert.deepEqual(site.find('POST', 'gallery/b000000002/like').map((r) => r.body.on), [true]);
    await clickLink(page, 'author');
    await page.waitForFunction(() => window.__vm_probe.scene.PatchesPanel.Open && window.__vm_probe.scene.PatchesPanel.Tab === 2);
    await page.waitForFunction(() => window.__vm_probe.gallery.query === '@bob' && !window.__vm_probe.gallery.loading);
    assert.equal(site.find('GET', 'gallery').at(-1).query.get('q'), '@bob');
    assert.equal(await page.inputValue('#gallerySearchInput'), '@bob');
    await page.close();
  });

  test('"SIGNED IN AS" opens the account page; a preset opened afterwards forgets the credit', async () => {
    const page = await started();
    await probe(page, () => { window.__vm_probe.sitePatch.credit = { id: 'b000000002', title: 'Night Two', by: 'bob', published: false, liked: false, likes: 0, views: 0 }; });
    assert.deepEqual(await probe(page, () => { window.__vm_probe.renderer.redraw(); return window.__vm_probe.scene.SettingsPanel.Open; }), false);
    await clickLink(page, 'account');
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.Open && window.__vm_probe.scene.SettingsPanel._OpenTab === 3);
    await probe(page, () => window.__vm_probe.patchLibrary.openPatch({ key: 'preset:04-rotating-sequencer.veskmurl' }, 'open'));
    assert.equal(await probe(page, () => window.__vm_probe.sitePatch.credit), null);
    await page.close();
  });
});
