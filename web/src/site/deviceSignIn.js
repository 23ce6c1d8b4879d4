// The device sign-in: the site hands out a code, the user approves it in a browser, and the page
// polls until the site answers with an account key. Only the latest authorisation is polled; an
// answer for one that was replaced or abandoned is ignored.
import { SiteError } from './siteClient.js';

export const deviceTexts = Object.freeze({
  unreachable: 'VeskMurl couldn’t be reached. Check your connection and try again.',
  expired: 'The code expired. Try again.',
  denied: 'Sign-in was turned down on the website.',
  refused: 'That did not work. Try again.',
});
export const slowDownStepS = 5;

/**
 * site     the SiteClient
 * timers   {setTimeout, clearTimeout, now}
 * view     the account panel's side:
 *            codeShown()       true while the code view is shown
 *            showCode(auth)    switch to the code view
 *            showMain(message) back to the main view, with an optional message line
 *            setBusy(on)
 *            openUrl(url)      opens an address in the user's browser
 *            signedIn(handle)  a key was kept: close the settings panel when there is a handle,
 *                              refresh the account
 */
export class DeviceSignIn {
  constructor({ site, timers = globalThis, view }) {
    this.site = site;
    this.timers = timers;
    this.view = view;
    this.auth = null;
    this.generation = 0;
    this.timer = null;
  }

  now() { return this.timers.now?.() ?? Date.now(); }

  get running() { return this.auth !== null; }

  async start() {
    this.stop();
    const generation = this.generation;
    this.view.setBusy?.(true);
    let answer;
    try {
      answer = await this.site.device('device/start', { name: this.site.deviceName });
    } catch (error) {
      if (generation === this.generation) this.view.showMain(error instanceof SiteError && error.status === undefined ? deviceTexts.unreachable : error.message);
      return;
    } finally {
      this.view.setBusy?.(false);
    }
    if (generation !== this.generation) return;
    const auth = readAuthorisation(answer);
    if (!auth) {
      this.view.showMain(deviceTexts.refused);
      return;
    }
    this.auth = { ...auth, deadline: this.now() + auth.expiresIn * 1000 };
    this.view.showCode(this.auth);
    if (this.site.browser) this.view.openUrl(auth.verifyUrl);
    this.schedule();
  }

  // "Back", a new start or the panel leaving the code view.
  stop() {
    this.generation += 1;
    this.auth = null;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  openBrowserAgain() {
    if (this.auth && this.site.browser) this.view.openUrl(this.auth.verifyUrl);
  }

  schedule() {
    const generation = this.generation;
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      if (generation === this.generation) return this.poll();
      return undefined;
    }, this.auth.interval * 1000);
  }

  finish(message) {
    this.stop();
    this.view.showMain(message);
  }

  async poll() {
    const auth = this.auth;
    if (!auth || !this.view.codeShown()) return;
    if (this.now() >= auth.deadline) {
      this.finish(deviceTexts.expired);
      return;
    }
    const generation = this.generation;
    let answer;
    try {
      answer = await this.site.device('device/poll', { deviceCode: auth.deviceCode });
    } catch {
      if (generation === this.generation) this.schedule();
      return;
    }
    if (generation !== this.generation) return;
    const status = answer.status;
    if (status === 'pending') return this.schedule();
    if (status === 'slow_down') {
      auth.interval += slowDownStepS;
      return this.schedule();
    }
    if (status !== 'approved') return this.finish(status === 'denied' ? deviceTexts.denied : deviceTexts.expired);
    const handle = typeof answer.user?.handle === 'string' ? answer.user.handle : '';
    this.stop();
    if (!this.site.acceptKey(answer.key, handle)) {
      this.view.showMain(deviceTexts.refused);
      return;
    }
    this.view.showMain('');
    this.view.signedIn(handle);
  }
}

function readAuthorisation(answer) {
  const text = (v) => typeof v === 'string' && v !== '';
  const seconds = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;
  if (!text(answer.deviceCode) || !text(answer.userCode) || !text(answer.verifyUrl) || !seconds(answer.expiresIn)) return null;
  return {
    deviceCode: answer.deviceCode,
    userCode: answer.userCode,
    verifyUrl: answer.verifyUrl,
    verifyAt: text(answer.verifyAt) ? answer.verifyAt : answer.verifyUrl,
    expiresIn: answer.expiresIn,
    interval: seconds(answer.interval) ? answer.interval : 5,
  };
}
