import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { SiteClient } from '../../src/site/siteClient.js';
import { DeviceSignIn, deviceTexts } from '../../src/site/deviceSignIn.js';
import { fakeWindow, manualTimers, startFakeSite } from './fakeSite.mjs';

const key = `vmk_${'k'.repeat(24)}`;
const authorisation = { deviceCode: 'dev-1', userCode: 'ABCD-EFGH', verifyUrl: 'https://site.example/device?code=ABCD', verifyAt: 'site.example/device', expiresIn: 600, interval: 5 };

let site;
before(async () => { site = await startFakeSite(); });
after(() => site.close());
beforeEach(() => {
  site.requests.length = 0;
  site.route('POST /api/device/start', { body: authorisation });
  site.route('GET /api/me/patches', { body: { patches: [] } });
});

// Polls answered in turn from `answers` ('drop' closes the connection).
function pollAnswers(answers) {
  let n = 0;
  site.route('POST /api/device/poll', () => {
    const answer = answers[Math.min(n++, answers.length - 1)];
    return answer === 'drop' ? 'drop' : { body: answer };
  });
}

function setUp({ browser = true } = {}) {
  const events = [];
  const timers = manualTimers();
  const signed = [];
  const view = {
    shown: 'main', message: '', opened: [], busy: [],
    codeShown() { return this.shown === 'code'; },
    showCode(auth) { this.shown = 'code'; this.auth = auth; },
    showMain(message) { this.shown = 'main'; this.message = message; },
    setBusy(on) { this.busy.push(on); },
    openUrl(url) { this.opened.push(url); },
    signedIn(handle) { signed.push(handle); },
  };
  const siteClient = new SiteClient({ win: fakeWindow(site.base), emit: (n, p) => events.push([n, p]) });
  siteClient.browser = browser;
  siteClient.deviceName = 'Studio PC';
  const signIn = new DeviceSignIn({ site: siteClient, timers, view });
  return { signIn, siteClient, view, timers, events, signed };
}

describe('device sign-in', () => {
  it('approved: keeps the key, sends it to the native store and signs in', async () => {
    pollAnswers([{ status: 'pending' }, { status: 'approved', key, user: { handle: 'ann' } }]);
    const { signIn, siteClient, view, timers, events, signed } = setUp();
    await signIn.start();
    assert.deepEqual(site.find('POST', 'device/start')[0].body, { name: 'Studio PC' });
    assert.equal(site.find('POST', 'device/start')[0].headers.authorization, undefined);
    assert.equal(view.shown, 'code');
    assert.deepEqual(view.opened, [authorisation.verifyUrl]);
    assert.deepEqual(view.busy, [true, false]);
    while (await timers.fire());
    assert.deepEqual(timers.delays, [5000, 5000]);
    assert.deepEqual(site.find('POST', 'device/poll')[0].body, { deviceCode: 'dev-1' });
    assert.equal(siteClient.token, key);
    assert.deepEqual(events, [['vm_accountSave', { key, handle: 'ann' }]]);
    assert.deepEqual(signed, ['ann']);
    assert.equal(view.shown, 'main');
  });

  it('"slow_down" twice with interval 5 waits 10 and then 15 seconds, and keeps the longer interval', async () => {
    pollAnswers([{ status: 'slow_down' }, { status: 'slow_down' }, { status: 'pending' }, { status: 'denied' }]);
    const { signIn, view, timers } = setUp();
    await signIn.start();
    while (await timers.fire());
    assert.deepEqual(timers.delays, [5000, 10000, 15000, 15000]);
    assert.equal(view.message, deviceTexts.denied);
  });

  it('a dropped network is polled again at the same interval until the deadline', async () => {
    site.route('POST /api/device/start', { body: { ...authorisation, expiresIn: 20 } });
    pollAnswers(['drop']);
    const { signIn, view, timers } = setUp();
    await signIn.start();
    while (await timers.fire());
    assert.deepEqual(timers.delays, [5000, 5000, 5000, 5000]);
    assert.equal(site.find('POST', 'device/poll').length, 3, 'the poll at the deadline is not sent');
    assert.equal(view.message, deviceTexts.expired);
    assert.equal(signIn.running, false);
  });

  it('an "approved" after "Back" is ignored', async () => {
    pollAnswers([{ status: 'approved', key }]);
    const { signIn, siteClient, view, timers, events } = setUp();
    await signIn.start();
    const polling = timers.fire(); // the poll is on its way when the user presses Back
    signIn.stop();
    view.showMain('');
    await polling;
    assert.equal(siteClient.token, null);
    assert.deepEqual(events, []);
    assert.equal(timers.waiting, 0);
  });

  it('a replaced authorisation is not polled and its answer is ignored', async () => {
    pollAnswers([{ status: 'approved', key }]);
    const { signIn, siteClient, timers } = setUp();
    await signIn.start();
    const first = timers.fire();
    site.route('POST /api/device/start', { body: { ...authorisation, deviceCode: 'dev-2' } });
    await signIn.start();
    await first;
    assert.equal(siteClient.token, null);
    assert.equal(signIn.auth.deviceCode, 'dev-2');
  });

  it('an approved key that fails the account key rule is refused', async () => {
    pollAnswers([{ status: 'approved', key: 'vmk_short', user: { handle: 'ann' } }]);
    const { signIn, siteClient, view, timers, events, signed } = setUp();
    await signIn.start();
    while (await timers.fire());
    assert.equal(siteClient.token, null);
    assert.deepEqual(events, []);
    assert.deepEqual(signed, []);
    assert.equal(view.message, deviceTexts.refused);
  });

  it('start failures: no connection gives the unreachable text, a refusal its message', async () => {
    const { signIn, view } = setUp();
    site.route('POST /api/device/start', 'drop');
    await signIn.start();
    assert.equal(view.message, deviceTexts.unreachable);
    site.route('POST /api/device/start', { status: 429, body: { error: 'Slow down.' } });
    await signIn.start();
    assert.equal(view.message, 'Slow down.');
    assert.deepEqual(view.busy, [true, false, true, false]);
  });

  it('without the browser flag opens nothing; a poll after leaving the code view does nothing', async () => {
    pollAnswers([{ status: 'pending' }]);
    const { signIn, view, timers } = setUp({ browser: false });
    await signIn.start();
    signIn.openBrowserAgain();
    assert.deepEqual(view.opened, []);
    view.showMain('');
    await timers.fire();
    assert.equal(site.find('POST', 'device/poll').length, 0);
  });

  it('other statuses end with the expired text', async () => {
    pollAnswers([{ status: 'expired_token' }]);
    const { signIn, view, timers } = setUp();
    await signIn.start();
    await timers.fire();
    assert.equal(view.message, deviceTexts.expired);
  });
});
