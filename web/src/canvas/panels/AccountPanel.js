// The account tab of the settings panel: signed-out main view with the device sign-in, the code
// view, the name view and the signed-in main view with statistics. This module holds the views'
// state and actions; the settings panel draws them.
import { DeviceSignIn } from '../../site/deviceSignIn.js';
import { handleInputText } from './accountTexts.js';

export const accountPanelTexts = Object.freeze({
  signedOut: 'Sign in to open the patches you saved on the website, and to save to them from here.',
  signIn: 'Sign In With Your Browser',
  noBackend: 'Accounts are not available here.',
  nameFirst: 'Choose a name first.',
  failed: 'That did not work. Try again.',
  busy: 'one moment',
});
const settleMs = 300;

/**
 * host:
 *   site             the SiteClient
 *   timers           {setTimeout, clearTimeout, now}
 *   openUrl(url)
 *   closeSettings()  closes the settings panel
 *   relabel()        the tab name may have changed
 *   changed()        redraw
 */
export class AccountPanel {
  constructor(host) {
    this.host = host;
    this.View = 'main';
    this.Account = undefined;
    this.noBackend = false;
    this.Busy = false;
    this.Message = '';
    this.nameInput = '';
    this.settleUntil = 0;
    this.lastState = undefined;
    this.Device = new DeviceSignIn({
      site: host.site,
      timers: host.timers,
      view: {
        codeShown: () => this.View === 'code',
        showCode: () => this.setView('code'),
        showMain: (message) => {
          this.Message = message ?? '';
          this.setView('main');
        },
        setBusy: (on) => this.setBusy(on),
        openUrl: (url) => host.openUrl?.(url),
        signedIn: (handle) => {
          if (handle) host.closeSettings?.();
          this.refresh();
        },
      },
    });
  }

  get tabName() { return this.Account ? 'account' : 'sign in'; }

  get animating() { return this.Busy || this.View === 'code' || this.now() < this.settleUntil; }

  now() { return this.host.timers?.now?.() ?? Date.now(); }

  touch() {
    this.settleUntil = this.now() + settleMs;
    this.host.changed?.();
  }

  setView(view) {
    this.View = view;
    this.touch();
  }

  setBusy(on) {
    this.Busy = !!on;
    this.touch();
  }

  async refresh(withStats = true) {
    const answer = await this.host.site.me(withStats);
    this.noBackend = answer === null;
    const previous = this.Account;
    let user = answer && typeof answer.user === 'object' && answer.user !== null ? { ...answer.user } : null;
    if (user && !user.stats && previous?.handle === user.handle && previous?.stats) user.stats = previous.stats;
    this.Account = user;
    if (user && !user.handle && this.View === 'main') {
      this.nameInput = '';
      this.View = 'name';
    } else if (!user && this.View !== 'code') this.View = 'main';
    const state = user ? `in:${user.handle ?? ''}` : 'out';
    if (state !== this.lastState) {
      this.lastState = state;
      this.host.relabel?.();
    }
    this.touch();
  }

  // The site's account changed (a notice from the native side, a sign-in, or a token the site
  // refused): a lost sign-in shows the signed-out view at once, then the account is asked again.
  accountChanged() {
    if (!this.host.site.signedIn && this.Account) {
      this.Account = null;
      if (this.View !== 'code') this.View = 'main';
      this.lastState = 'out';
      this.host.relabel?.();
    }
    return this.refresh(false);
  }

  // The web-only views return to main when the tab is left or the panel closes.
  leave() {
    if (this.View === 'code') this.Device.stop();
    if (this.View !== 'name') this.View = 'main';
    this.Message = '';
  }

  signIn() {
    if (this.Busy) return undefined;
    this.Message = '';
    return this.Device.start();
  }

  back() {
    this.Device.stop();
    this.setView('main');
  }

  typeName(text) {
    this.nameInput = handleInputText(text);
    return this.nameInput;
  }

  async saveName() {
    if (this.Busy) return;
    const handle = this.nameInput.trim().toLowerCase();
    if (!handle) {
      this.Message = accountPanelTexts.nameFirst;
      this.touch();
      return;
    }
    this.setBusy(true);
    try {
      await this.host.site.setHandle(handle);
      this.Message = '';
      this.View = 'main';
      await this.refresh();
    } catch (error) {
      this.Message = error?.message || accountPanelTexts.failed;
    } finally {
      this.setBusy(false);
    }
  }

  async signOut() {
    if (this.Busy) return;
    this.setBusy(true);
    try {
      await this.host.site.signOut();
      this.Account = null;
      this.View = 'main';
      this.lastState = 'out';
      this.host.relabel?.();
    } finally {
      this.setBusy(false);
    }
  }
}
