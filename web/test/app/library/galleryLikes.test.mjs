import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { GalleryBrowser, galleryRowDetail, gallerySortKey } from '../../../src/app/library/gallery.js';
import { LikeQueue } from '../../../src/app/library/likes.js';
import { SiteError } from '../../../src/site/siteClient.js';

// Site calls that stay open until the test answers them, in the order they were made.
function pendingCalls() {
  const calls = [];
  const call = (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject }));
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { calls, call, settle };
}

const item = (id, extra = {}) => ({ id, title: id, by: 'ann', likes: 1, views: 2, ...extra });
const ids = (browser) => browser.items.map((i) => i.id);

function memoryStorage(stored = {}) {
  const map = new Map(Object.entries(stored));
  return { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v), map };
}

describe('gallery browsing', () => {
  it('drops the answer of an older request and never lists a patch twice', async () => {
    const { calls, call, settle } = pendingCalls();
    const browser = new GalleryBrowser({ site: { galleryPage: call }, storage: null });
    browser.search('old');
    browser.search('@bob');
    calls[1].resolve({ items: [item('a000000001'), item('a000000001'), item('pnotanid00')], more: true });
    await settle();
    calls[0].resolve({ items: [item('z000000009')] });
    await settle();
    assert.deepEqual(ids(browser), ['a000000001']);
    assert.deepEqual(calls.map((c) => [c.args.q, c.args.page]), [['old', 1], ['@bob', 1]]);
    browser.showMore();
    browser.showMore();
    assert.equal(calls.length, 3, 'one next page at a time');
    calls[2].resolve({ items: [item('a000000001'), item('b000000002')], more: true });
    await settle();
    assert.deepEqual([ids(browser), browser.page, browser.more], [['a000000001', 'b000000002'], 2, true]);
  });

  it('asks for the next page only within 120 units of the end, and stops on a page of nothing new', async () => {
    const { calls, call, settle } = pendingCalls();
    const browser = new GalleryBrowser({ site: { galleryPage: call }, storage: null });
    browser.browse();
    calls[0].resolve({ items: [item('a000000001')], more: true });
    await settle();
    browser.scrolled(121);
    assert.equal(calls.length, 1);
    browser.scrolled(120);
    assert.equal(calls[1].args.page, 2);
    calls[1].resolve({ items: [item('a000000001')], more: true });
    await settle();
    assert.equal(browser.more, false);
    browser.scrolled(0);
    assert.equal(calls.length, 2);
  });

  it('an unreachable site and a site error give their messages', async () => {
    let failure = new SiteError('Network error', undefined);
    const browser = new GalleryBrowser({ site: { galleryPage: async () => { throw failure; } }, storage: null });
    await browser.browse();
    assert.equal(browser.message, 'The gallery is not available here.');
    failure = new SiteError('Too busy', 503);
    await browser.browse();
    assert.deepEqual([browser.message, browser.loading], ['Too busy', false]);
  });

  it('keeps the sort in storage and accepts only the four sorts', async () => {
    const sorts = [];
    const storage = memoryStorage({ [gallerySortKey]: 'bogus' });
    const browser = new GalleryBrowser({ site: { galleryPage: async (a) => { sorts.push(a.sort); return {}; } }, storage });
    assert.equal(browser.sort, 'popular');
    browser.setSort('examples');
    browser.setSort('worst');
    assert.deepEqual([sorts, storage.map.get(gallerySortKey)], [['examples'], 'examples']);
    assert.equal(new GalleryBrowser({ site: {}, storage }).sort, 'examples');
  });

  it('row details: views and remixes in the singular and plural', () => {
    assert.equal(galleryRowDetail({ by: 'ann', views: 1, remixes: 0 }), 'by @ann · 1 view');
    assert.equal(galleryRowDetail({ by: 'ann', views: 2, remixes: 1 }), 'by @ann · 2 views · 1 remix');
    assert.equal(galleryRowDetail({ by: 'ann', views: 0, remixes: 3 }), 'by @ann · 0 views · 3 remixes');
  });
});

describe('liking', () => {
  function queue() {
    const { calls, call, settle } = pendingCalls();
    const shown = [];
    const reads = [];
    let read = { liked: false, likes: 7 };
    const likes = new LikeQueue({
      site: { like: (id, on) => call({ id, on }), openPatch: async (id) => { reads.push(id); return read; } },
      show: (id, state) => shown.push(state),
    });
    return { likes, calls, settle, shown, reads, setRead: (r) => { read = r; } };
  }

  it('a like toggled twice quickly sends on, then off, and the last answer sets the state', async () => {
    const { likes, calls, settle, shown } = queue();
    likes.toggle('a000000001', { liked: false, likes: 4 });
    likes.toggle('a000000001', { liked: true, likes: 5 });
    assert.equal(calls.length, 1, 'one request at a time');
    calls[0].resolve({ liked: true, likes: 5 });
    await settle();
    assert.equal(calls.length, 2);
    calls[1].resolve({ liked: false, likes: 9 });
    await settle();
    assert.deepEqual(calls.map((c) => c.args.on), [true, false]);
    assert.deepEqual(shown, [{ liked: true, likes: 5 }, { liked: false, likes: 4 }, { liked: false, likes: 9 }]);
    assert.equal(likes.inFlight('a000000001'), false);
  });

  it('toggled back before the answer, the same state is not sent again', async () => {
    const { likes, calls, settle, shown } = queue();
    likes.toggle('a000000001', { liked: false, likes: 0 });
    likes.toggle('a000000001', { liked: true, likes: 1 });
    likes.toggle('a000000001', { liked: false, likes: 0 });
    calls[0].resolve({ liked: true, likes: 1 });
    await settle();
    assert.equal(calls.length, 1);
    assert.deepEqual(shown.at(-1), { liked: true, likes: 1 });
  });

  it('a failed request reads the patch again; unliking never counts below 0', async () => {
    const { likes, calls, settle, shown, reads, setRead } = queue();
    assert.deepEqual(likes.toggle('a000000001', { liked: true, likes: 0 }), { liked: false, likes: 0 });
    calls[0].reject(new SiteError('HTTP 500', 500));
    await settle();
    assert.deepEqual([reads, shown.at(-1)], [['a000000001'], { liked: false, likes: 7 }]);
    setRead({ missing: 'offline' });
    likes.toggle('a000000001', { liked: false, likes: 7 });
    calls[1].reject(new SiteError('Network error'));
    await settle();
    assert.deepEqual(shown.at(-1), { liked: false, likes: 7 }, 'unreadable too: the state before the press');
  });
});
