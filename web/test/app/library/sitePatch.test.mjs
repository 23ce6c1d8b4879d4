// Saving to and opening from the site through the real site client against the fake site.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { SiteClient } from '../../../src/site/siteClient.js';
import { SitePatch } from '../../../src/app/library/sitePatch.js';
import { SiteSaves } from '../../../src/app/library/siteSaves.js';
import { decodeShareText } from '../../../src/app/codec/shareText.js';
import { fakeWindow, startFakeSite } from '../../site/fakeSite.mjs';

const key = `vmk_${'a'.repeat(20)}`;
const doc = (n) => ({ format: 'veskmurl.patch', version: 2, blocks: [{ type: 'source.sample', x: n, y: 0, params: { track: 'file:/home/ann/a.wav' } }], refs: { s: { provider: 'file', name: 'a.wav', path: '/home/ann/a.wav', bytes: 9, hash: 'h' } } });
let site;
before(async () => { site = await startFakeSite(); });
after(() => site.close());

let saved;
beforeEach(() => {
  site.requests.length = 0;
  saved = [];
  site.route('GET /api/config', { body: { saving: true } });
  site.route('GET /api/me/patches', () => ({ body: { patches: saved.map((p) => ({ id: p.id, title: p.title, updated: 1 })) } }));
  site.route('POST /api/patches', (r) => {
    const id = `n${String(saved.length).padStart(9, '0')}`;
    saved.push({ id, title: r.body.title });
    return { body: { id, rev: 1, editToken: `edit-${id}`, gallery: { published: true, note: 'Published.' } } };
  });
});

async function setup({ copies = true } = {}) {
  const win = fakeWindow(site.base);
  const client = new SiteClient({ win });
  await client.accountNotice({ key });
  const log = { applied: [], titles: [], saved: 0, copied: [] };
  let scene = doc(1);
  const saves = new SiteSaves({ site: client, openSitePatch: () => true, forgetShown: () => {}, message: () => {} });
  const patch = new SitePatch({
    site: client,
    siteBase: () => site.base,
    apply: (d, mode) => { log.applied.push([mode, d.blocks.length]); scene = d; },
    setTitle: (t) => log.titles.push(t),
    document: () => scene,
    fingerprint: () => JSON.stringify(scene.blocks),
    markSaved: () => { log.saved += 1; },
    thumbnail: () => 'iVBORw0KGgo=',
    takenTitles: (id) => saves.takenTitles(id),
    copy: async (text) => { log.copied.push(text); return copies; },
  });
  return { client, patch, log, setScene: (d) => { scene = d; } };
}

describe('share links as site saves', () => {
  it('a taken title gets " (2)", the next save " (3)"; the link is the id and the title', async () => {
    saved.push({ id: 'a000000001', title: 'Night Drive' });
    const { patch, log } = await setup();
    const first = await patch.share('saveAs', 'Night Drive', true);
    assert.deepEqual([first.ok, first.title, first.message, first.note], [true, 'Night Drive (2)', 'Saved · Link copied', 'Published.']);
    assert.equal(patch.link.url, `${site.base}?c=n000000001&t=Night%20Drive%20(2)`);
    assert.deepEqual(log.copied, [patch.link.url]);
    const second = await patch.share('saveAs', 'Night Drive', true);
    assert.equal(second.title, 'Night Drive (3)');
    const posts = site.find('POST', 'patches').map((r) => r.body);
    assert.deepEqual(posts.map((b) => [b.title, b.parent, b.gallery, b.thumb]), [
      ['Night Drive (2)', undefined, true, 'iVBORw0KGgo='], ['Night Drive (3)', 'n000000001', true, 'iVBORw0KGgo=']]);
    assert.equal(posts[0].patch.refs.s.path, undefined, 'no local file details reach the site');
    assert.equal(log.saved, 2);
  });

  it('the own published save can be taken out of the gallery with its edit token', async () => {
    const { patch } = await setup();
    await patch.share('save', 'Loop', true);
    assert.equal(patch.link.published, true);
    site.route('DELETE /api/gallery/n000000000', { status: 500, body: { error: 'Try later' } });
    assert.equal(await patch.unpublish(), 'Try later');
    assert.equal(patch.link.published, true);
    site.route('DELETE /api/gallery/n000000000', { body: {} });
    assert.equal(await patch.unpublish(), '');
    assert.equal(patch.link.published, false);
    assert.equal(site.find('DELETE', 'gallery/n000000000').at(-1).headers.authorization, 'Bearer edit-n000000000');
  });

  it('"save" over the owned patch keeps its own title and updates it; the link is current until the scene changes', async () => {
    const { patch, setScene } = await setup({ copies: false });
    const first = await patch.share('save', 'Loop', false);
    assert.equal(first.message, 'Saved');
    site.route('PUT /api/patches/n000000000', (r) => ({ body: { id: 'n000000000', rev: 2, title: r.body.title } }));
    assert.equal(patch.changedSinceLink(), false);
    setScene(doc(2));
    assert.equal(patch.changedSinceLink(), true);
    const again = await patch.share('save', 'Loop', false);
    assert.equal(again.title, 'Loop', 'the save being written over does not take its own title');
    assert.equal(site.find('PUT', 'patches/n000000000')[0].headers.authorization, 'Bearer edit-n000000000');
    assert.equal(patch.changedSinceLink(), false);
  });

  it('without site saving the link carries the patch text without local file details and nothing counts as saved', async () => {
    site.route('GET /api/config', { body: { saving: false } });
    const { patch, log } = await setup();
    const result = await patch.share('save', 'Loop', true);
    assert.deepEqual([result.ok, result.message], [false, 'Link copied']);
    assert.equal(log.saved, 0);
    const text = new URL(patch.link.url).searchParams.get('c');
    const carried = await decodeShareText(text);
    assert.equal(carried.blocks[0].params.track, 'file:redacted');
    assert.equal(carried.refs.s.path, undefined);
    assert.equal(patch.changedSinceLink(), true, 'the main button still offers to save');
  });
});

describe('opening site patches', () => {
  it('an own save gives a link current once opened; a gallery patch by someone else gives the credit', async () => {
    site.route('GET /api/patches/a000000001', { body: { patch: doc(3), title: 'Mine', mine: true, by: 'ann' } });
    site.route('GET /api/patches/b000000002', { body: { patch: JSON.stringify(doc(4)), title: '', by: 'bob', published: true, liked: true, likes: 3, views: -1 } });
    const { patch, log } = await setup();
    assert.equal(await patch.open('a000000001', 'open'), true);
    assert.deepEqual([patch.credit, patch.link.owned, log.titles], [null, true, ['Mine']]);
    assert.equal(patch.changedSinceLink(), true, 'not current before the document arrived');
    patch.opened();
    assert.equal(patch.changedSinceLink(), false);
    assert.equal(await patch.open('b000000002', 'open'), true);
    assert.deepEqual(patch.credit, { id: 'b000000002', title: 'Untitled', by: 'bob', published: true, liked: true, likes: 3, views: 0 });
    assert.equal(patch.link, null);
    await patch.share('save', 'Remix', true);
    assert.equal(site.find('POST', 'patches')[0].body.parent, 'b000000002', 'saving a gallery patch remixes it');
  });

  it('missing and unreadable patches apply nothing; inserting sets no credit', async () => {
    site.route('GET /api/patches/c000000003', { status: 410 });
    site.route('GET /api/patches/d000000004', { body: { patch: { blocks: 'no' } } });
    site.route('GET /api/patches/e000000005', { body: { patch: doc(5), by: 'bob' } });
    const { patch, log } = await setup();
    assert.equal(await patch.open('c000000003', 'open'), 'This patch has been deleted.');
    assert.equal(await patch.open('d000000004', 'open'), false);
    assert.equal(await patch.open('e000000005', 'insert'), true);
    assert.deepEqual([log.applied, patch.credit], [[['insert', 1]], null]);
  });
});
