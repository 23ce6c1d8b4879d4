import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { compactNumber, handleInputText, playedTime, remixTitle, signInMethods } from '../../../src/canvas/panels/accountTexts.js';
import { AccountPanel, accountPanelTexts } from '../../../src/canvas/panels/AccountPanel.js';
import { SiteClient } from '../../../src/site/siteClient.js';
import { fakeWindow, manualTimers, startFakeSite } from '../../site/fakeSite.mjs';

describe('account texts', () => {
  it('formats numbers', () => {
    for (const [n, text] of [[12345, '12.3K'], [250000, '250K'], [999, '999'], [1234, '1,234'], [9999, '9,999'], [1500000, '1.5M'], [2e9, '2B'], [-3, '0']]) {
      assert.equal(compactNumber(n), text, String(n));
    }
  });

  it('formats played time', () => {
    for (const [ms, value, label] of [[5400000, '1.5', 'Hours played'], [3000000, '50', 'Minutes played'], [3600000, '1.0', 'Hours played'],
      [36599999, '10', 'Hours played'], [35999999, '9.9', 'Hours played'], [59999, '0', 'Minutes played']]) {
      assert.deepEqual(playedTime(ms), { value, label }, String(ms));
    }
  });

  it('lists the sign-in methods', () => {
    assert.equal(signInMethods({ passkeys: 1 }), '1 passkey');
    assert.equal(signInMethods({ providers: ['google', 'apple'], passkeys: 2 }), 'Google · Apple · 2 passkeys');
    assert.equal(signInMethods({ methods: [{ kind: 'apple' }] }), 'Apple');
    assert.equal(signInMethods({}), '0 passkeys');
  });

  it('keeps only lower-case letters, digits and "_" of a typed name; cuts long titles', () => {
    assert.equal(handleInputText('Ann Lee!'), 'annlee');
    assert.equal(handleInputText('a'.repeat(30)), 'a'.repeat(20));
    assert.equal(remixTitle('x'.repeat(25)), `${'x'.repeat(23)}…`);
    assert.equal(remixTitle('x'.repeat(24)), 'x'.repeat(24));
  });
});

describe('account panel', () => {
  let site;
  before(async () => { site = await startFakeSite(); });
  after(() => site.close());
  beforeEach(() => {
    site.requests.length = 0;
    site.route('GET /api/me/patches', { body: { patches: [] } });
  });
  const key = `vmk_${'q'.repeat(30)}`;

  function panel() {
    const calls = [];
    const siteClient = new SiteClient({ win: fakeWindow(site.base), emit: (n) => calls.push(n) });
    const p = new AccountPanel({ site: siteClient, timers: manualTimers(), relabel: () => calls.push('relabel'), closeSettings: () => calls.push('close') });
    return { p, siteClient, calls };
  }

  it('without a service shows only the not-available line', async () => {
    site.route('GET /api/me', { status: 503 });
    const { p } = panel();
    await p.refresh();
    assert.equal(p.noBackend, true);
    assert.equal(p.tabName, 'sign in');
  });

  it('an account without a handle goes to the name view; saving a name returns to main', async () => {
    let handle = '';
    site.route('GET /api/me', () => ({ body: { user: { handle, stats: { plays: 1 } } } }));
    site.route('PUT /api/me/handle', (r) => { handle = r.body.handle; return { body: { user: { handle } } }; });
    const { p, siteClient, calls } = panel();
    await siteClient.accountNotice({ key });
    await p.refresh();
    assert.equal(p.View, 'name');
    await p.saveName();
    assert.equal(p.Message, accountPanelTexts.nameFirst);
    p.typeName('Ann_1!');
    await p.saveName();
    assert.equal(handle, 'ann_1');
    assert.equal(p.View, 'main');
    assert.equal(p.tabName, 'account');
    assert.ok(calls.includes('relabel'));
  });

  it('an answer without statistics keeps those of the same handle', async () => {
    site.route('GET /api/me', (r) => ({ body: { user: { handle: 'ann', ...(r.query.get('stats') ? { stats: { plays: 7 } } : {}) } } }));
    const { p } = panel();
    await p.refresh();
    await p.refresh(false);
    assert.deepEqual(p.Account.stats, { plays: 7 });
  });

  it('a token the site refuses shows the signed-out view', async () => {
    site.route('GET /api/me', { body: { user: { handle: 'ann' } } });
    const { p, siteClient, calls } = panel();
    await siteClient.accountNotice({ key });
    await p.refresh();
    assert.equal(p.tabName, 'account');
    site.route('GET /api/me', { status: 401 });
    await p.refresh();
    assert.equal(p.Account, null);
    assert.equal(p.tabName, 'sign in');
    assert.ok(calls.includes('vm_accountClear'));
  });
});

describe('verify address QR code', () => {
  it('is the smallest code of level M and is kept until the address changes', async () => {
    const { verifyQrModules } = await import('../../../src/canvas/panels/verifyQr.js');
    const first = verifyQrModules('https://site.example/d');
    assert.equal(first.length, 25);
    assert.equal(verifyQrModules('https://site.example/d'), first);
    assert.notEqual(verifyQrModules('https://site.example/e'), first);
    assert.equal(first[0][0], true, 'finder pattern corner');
  });
});
