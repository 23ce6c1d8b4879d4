import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { SiteClient, editTokensKey, missingPatchTexts, signInFirstText } from '../../src/site/siteClient.js';
import { isValidAccountKey } from '../../src/site/accountKey.js';
import { fakeWindow, startFakeSite } from './fakeSite.mjs';

const key = `vmk_${'a'.repeat(20)}`;
let site;
before(async () => { site = await startFakeSite(); });
after(() => site.close());

function client(extra = {}) {
  const events = [];
  const win = fakeWindow(site.base);
  let clock = 0;
  const c = new SiteClient({ win, emit: (name, payload) => events.push([name, payload]), now: () => clock, ...extra });
  return { c, events, win, tick: (ms) => { clock += ms; } };
}

beforeEach(() => {
  site.requests.length = 0;
  site.route('GET /api/config', { body: { saving: true } });
  site.route('GET /api/me/patches', { body: { patches: [{ id: 'a123456789', title: 'One', updated: 1 }, { id: 'pbadbadbad' }] } });
});

describe('account key', () => {
  for (const [name, candidate, valid] of [
    ['prefix and 20 characters', key, true],
    ['prefix and 64 characters', `vmk_${'Z_-9'.repeat(16)}`, true],
    ['19 characters after the prefix', `vmk_${'a'.repeat(19)}`, false],
    ['65 characters after the prefix', `vmk_${'a'.repeat(65)}`, false],
    ['another prefix', `vmx_${'a'.repeat(20)}`, false],
    ['a character outside the set', `vmk_${'a'.repeat(19)}!`, false],
    ['not a text', 42, false],
  ]) it(name, () => assert.equal(isValidAccountKey(candidate), valid));
});

describe('account notice', () => {
  it('keeps a valid key, fetches the owned patches and sends it as a bearer token', async () => {
    const { c } = client();
    await c.accountNotice({ key, handle: 'ann', name: 'Studio PC', browser: true });
    assert.equal(c.token, key);
    assert.equal(c.deviceName, 'Studio PC');
    assert.deepEqual([...c.mine], ['a123456789']);
    assert.equal(site.find('GET', 'me/patches')[0].headers.authorization, `Bearer ${key}`);
    assert.ok(c.owns('a123456789'));
  });

  it('a key with a bad prefix or 19 characters leaves the page signed out', async () => {
    for (const bad of [`abc_${'a'.repeat(20)}`, `vmk_${'a'.repeat(19)}`]) {
      const { c } = client();
      await c.accountNotice({ key: bad });
      assert.equal(c.signedIn, false);
      assert.equal(c.deviceName, 'VeskMurl');
    }
    assert.equal(site.find('GET', 'me/patches').length, 0);
  });

  it('a 401 on an account request signs out cleanly', async () => {
    site.route('GET /api/me', { status: 401, body: { error: 'expired' } });
    const { c, events } = client();
    await c.accountNotice({ key });
    assert.deepEqual(await c.me(), { user: null });
    assert.equal(c.signedIn, false);
    assert.equal(c.mine.size, 0);
    assert.deepEqual(events, [['vm_accountClear', {}]]);
  });

  it('another failure of "me" counts as no service and keeps the token', async () => {
    site.route('GET /api/me', { status: 500 });
    const { c, events } = client();
    await c.accountNotice({ key });
    assert.equal(await c.me(), null);
    assert.equal(c.signedIn, true);
    assert.deepEqual(events, []);
    assert.equal(site.find('GET', 'me')[0].query.get('stats'), '1');
  });

  it('sign-out posts logout, clears the native store and the owned set even when logout fails', async () => {
    site.route('POST /api/auth/logout', { status: 500 });
    const { c, events } = client();
    await c.accountNotice({ key });
    await c.signOut();
    assert.deepEqual(site.find('POST', 'auth/logout')[0].body, { everywhere: false });
    assert.equal(c.signedIn, false);
    assert.equal(c.mine.size, 0);
    assert.deepEqual(events, [['vm_accountClear', {}]]);
  });

  it('an error answer names the service error, else the status', async () => {
    site.route('PUT /api/me/handle', { status: 409, body: { error: 'That name is taken.' } });
    const { c } = client();
    await c.accountNotice({ key });
    await assert.rejects(c.setHandle('ann'), { message: 'That name is taken.', status: 409 });
    site.route('PUT /api/me/handle', { status: 502, type: 'text/html', body: '<html>' });
    await assert.rejects(c.setHandle('ann'), { message: 'HTTP 502', status: 502 });
    assert.equal(site.find('PUT', 'me/handle')[0].headers['content-type'], 'application/json');
  });

  it('a site that cannot be reached fails without a status', async () => {
    const c = new SiteClient({ win: fakeWindow('http://127.0.0.1:9/') });
    await assert.rejects(c.device('device/start', {}), (e) => e.status === undefined);
  });
});

describe('saving and opening site patches', () => {
  const doc = {
    format: 'veskmurl.patch', version: 2,
    blocks: [{ key: 'k1', type: 'source.sample', x: 0, y: 0, params: { track: 'file:/home/ann/kick.wav' } }],
    refs: { r1: { provider: 'file', name: 'kick.wav', path: '/home/ann/kick.wav', bytes: 4, hash: 'ab' } },
    macros: [{ block: 'k9', blocks: [{ key: 'i1', params: { track: 'file:C:/x.wav' } }] }],
  };

  it('a new save stores the edit token and sends no local file details', async () => {
    site.route('POST /api/patches', { body: { id: 'b123456789', rev: 1, url: 'u', editToken: 'edit-1', parent: null, gallery: false } });
    const { c, win } = client();
    const saved = await c.savePatch({ kind: 'saveAs', patch: doc, title: 'T', thumb: 'AAAA' });
    assert.deepEqual(saved, { id: 'b123456789', rev: 1, url: 'u', parent: null, gallery: false });
    assert.deepEqual(JSON.parse(win.items.get(editTokensKey)), { b123456789: 'edit-1' });
    const sent = site.find('POST', 'patches')[0].body.patch;
    assert.equal(sent.blocks[0].params.track, 'file:redacted');
    assert.equal(sent.macros[0].blocks[0].params.track, 'file:redacted');
    assert.deepEqual(sent.refs.r1, { provider: 'file', name: 'kick.wav' });
    assert.equal(doc.refs.r1.path, '/home/ann/kick.wav', 'the document itself is left as it was');
    assert.ok(!site.requests.some((r) => r.path.includes('edit-1')));
  });

  it('"save" with a refused edit token (403) makes a new patch whose parent is the old id', async () => {
    site.route('PUT /api/patches/b123456789', { status: 403 });
    site.route('POST /api/patches', { body: { id: 'c123456789', rev: 1, url: 'u2', editToken: 'edit-2', parent: 'b123456789' } });
    const { c } = client();
    c.rememberEditToken('b123456789', 'edit-1');
    const saved = await c.savePatch({ kind: 'save', id: 'b123456789', patch: doc, title: 'T', thumb: '' });
    assert.equal(saved.id, 'c123456789');
    assert.equal(site.find('PUT', 'patches/b123456789')[0].headers.authorization, 'Bearer edit-1');
    assert.equal(site.find('POST', 'patches')[0].body.parent, 'b123456789');
    assert.ok(c.owns('c123456789'));
  });

  it('"save" failing otherwise fails the call', async () => {
    site.route('PUT /api/patches/b123456789', { status: 500, body: { error: 'disk full' } });
    const { c } = client();
    c.rememberEditToken('b123456789', 'edit-1');
    await assert.rejects(c.savePatch({ kind: 'save', id: 'b123456789', patch: doc }), { message: 'disk full' });
    assert.equal(site.find('POST', 'patches').length, 0);
  });

  it('without site saving the call answers nothing; a failed config is asked again after a minute', async () => {
    site.route('GET /api/config', { status: 503 });
    const { c, tick } = client();
    assert.equal(await c.savePatch({ kind: 'saveAs', patch: doc }), null);
    assert.equal(await c.savePatch({ kind: 'saveAs', patch: doc }), null);
    assert.equal(site.find('GET', 'config').length, 1, 'not asked again within the minute');
    site.route('GET /api/config', { body: { saving: true } });
    site.route('POST /api/patches', { body: { id: 'd123456789', editToken: 'e' } });
    tick(60000);
    assert.equal((await c.savePatch({ kind: 'saveAs', patch: doc })).id, 'd123456789');
    await c.savePatch({ kind: 'saveAs', patch: doc });
    assert.equal(site.find('GET', 'config').length, 2, 'a good answer is kept');
    assert.equal(site.find('GET', 'config')[1].headers.authorization, undefined);
  });

  it('a config answer that is not JSON counts as none', async () => {
    site.route('GET /api/config', { type: 'text/plain', body: '{"saving":true}' });
    assert.equal(await client().c.savingAvailable(), false);
  });

  it('opening: "mine" adds ownership; failures give the missing kind and text', async () => {
    site.route('GET /api/patches/e123456789', { body: { patch: {}, title: 'Mine', mine: true } });
    site.route('GET /api/patches/f123456789', { status: 410 });
    site.route('GET /api/patches/g123456789', 'drop');
    const { c } = client();
    assert.equal((await c.openPatch('e123456789')).title, 'Mine');
    assert.ok(c.owns('e123456789'));
    assert.deepEqual(await c.openPatch('f123456789'), { missing: 'deleted', text: missingPatchTexts.deleted });
    assert.equal((await c.openPatch('h123456789')).missing, 'unknown');
    assert.equal((await c.openPatch('g123456789')).missing, 'offline');
  });

  it('deleting sends the edit token, counts 404 as done and leaves the owned set', async () => {
    site.route('DELETE /api/patches/e123456789', { status: 404 });
    const { c } = client();
    c.mine.add('e123456789');
    c.rememberEditToken('e123456789', 'edit-9');
    await c.deletePatch('e123456789');
    assert.equal(site.find('DELETE', 'patches/e123456789')[0].headers.authorization, 'Bearer edit-9');
    assert.equal(c.mine.has('e123456789'), false);
  });

  it('unreadable stored edit tokens count as none', () => {
    const { c, win } = client();
    win.items.set(editTokensKey, '{not json');
    assert.equal(c.owns('b123456789'), false);
    c.rememberEditToken('b123456789', 'x');
    assert.equal(c.editToken('b123456789'), 'x');
  });
});

describe('gallery and search', () => {
  it('forms its queries, attaches the edit token and turns 401 into the sign-in text', async () => {
    site.route('GET /api/gallery', { body: { patches: [] } });
    site.route('POST /api/gallery/a123456789/like', { body: { liked: true, likes: 3 } });
    site.route('POST /api/gallery/a123456789/report', { status: 401 });
    site.route('DELETE /api/gallery/a123456789', {});
    site.route('GET /api/freesound/search', { body: { results: [{ id: 1 }] } });
    const { c } = client();
    await c.accountNotice({ key });
    c.rememberEditToken('a123456789', 'edit-a');
    await c.galleryPage({ sort: 'new', q: 'a b&c', page: 2 });
    const g = site.find('GET', 'gallery')[0].query;
    assert.deepEqual([g.get('sort'), g.get('q'), g.get('page')], ['new', 'a b&c', '2']);
    assert.deepEqual(await c.like('a123456789', true), { liked: true, likes: 3 });
    assert.equal(site.find('POST', 'gallery/a123456789/like')[0].headers.authorization, `Bearer ${key}`);
    await assert.rejects(c.reportPatch('a123456789'), { message: signInFirstText });
    assert.deepEqual(site.find('POST', 'gallery/a123456789/report')[0].body, { reason: '' });
    assert.equal(c.signedIn, true, 'a gallery 401 does not sign out');
    await c.unpublish('a123456789');
    assert.equal(site.find('DELETE', 'gallery/a123456789')[0].headers.authorization, 'Bearer edit-a');
    assert.deepEqual(await c.freesoundSearch('kick drum', 20), [{ id: 1 }]);
    assert.equal(site.find('GET', 'freesound/search')[0].query.get('q'), 'kick drum');
  });
});
