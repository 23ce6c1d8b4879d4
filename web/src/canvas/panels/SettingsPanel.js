// The settings panel: tabs for settings, feedback, about and the account. This module keeps the
// panel's state and its actions (tab changes, theme stepping, master volume, the usage switch,
// opening the account tab) as the page and the automation probe use them.
import { defaultMasterDb } from '../state.js';
import { dbFromSlider, masterSliderRange, settingsTexts, sliderFromDb, stepTheme, tabLabels } from './settingsModel.js';
import { drawSettings } from './settingsDraw.js';

export const sourcePageUrl = 'https://github.com/veskmurl/veskmurl';

export const feedbackTab = 1;
export const accountTab = 3;

/**
 * host (the SceneHost parts): setTheme(index) → index, themes(), themeIndex(), setMasterDb(dB),
 * usageStats {get, set}, feedback (FeedbackForm), account (AccountPanel), nameInput
 * (AccountHandleInput), openUrl(url).
 */
export class SettingsPanel {
  constructor(host) {
    this.host = host;
    this.Name = 'SettingsPanel';
    this.Open = false;
    this._OpenTab = 0;
    this.masterDb = defaultMasterDb;
    this.MenuItems = [];
    this.boxes = [];
    this.ui = host.ui ?? null;
    this.Populate();
  }

  Init(scene) { this.ui = scene.state; }
  Resize() {}
  Update() { return this.Open && (this.host.account?.animating ?? false); }
  Hit() { return this.Open; }
  MouseMove() {}
  MouseUp() { return this.Open; }

  Draw(context) {
    if (this.Open && this.ui) this.boxes = drawSettings(context, this, this.ui);
    const field = this.Open && this._OpenTab === accountTab ? this.boxes.find((b) => b.name === 'nameField') : null;
    this.host.nameInput?.place(field ?? null, this.ui?.Metrics?.PixelRatio ?? 1);
  }

  boxAt([x, y]) {
    return this.boxes.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
  }

  // Screen centre of a named control (tab0..tab3, close, themePrevious, themeNext, master, usage,
  // source, signIn, back, openBrowser, saveName, signOut), for tests.
  centreOf(name) {
    const b = this.boxes.find((box) => box.name === name);
    return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2 } : null;
  }

  MouseDown(point) {
    if (!this.Open) return false;
    const box = this.boxAt(point);
    if (box) this.press(box, point);
    return true;
  }

  press(box, [x]) {
    const account = this.host.account;
    const tab = /^tab(\d)$/.exec(box.name);
    if (tab) {
      this.showTab(Number(tab[1]));
      if (this._OpenTab === accountTab) account?.refresh();
      return undefined;
    }
    const actions = {
      close: () => this.ClosePanel(),
      themePrevious: () => this.stepTheme(-1),
      themeNext: () => this.stepTheme(1),
      master: () => this.setMasterSlider(Math.round(((x - box.x) / box.w) * masterSliderRange)),
      usage: () => this.toggleUsageStats(),
      source: () => this.host.openUrl?.(sourcePageUrl),
      signIn: () => account?.signIn(),
      back: () => account?.back(),
      openBrowser: () => account?.Device.openBrowserAgain(),
      saveName: () => account?.saveName(),
      signOut: () => account?.signOut(),
    };
    return actions[box.name]?.();
  }

  // Rebuilds the tab list keeping each tab's selection.
  Populate() {
    const labels = tabLabels(this.host.account?.tabName ?? 'sign in');
    this.MenuItems = labels.map((Name, i) => {
      const kept = this.MenuItems[i];
      return { Name, Selected: kept?.Selected ?? (i === this._OpenTab ? 1 : 0), YOffset: kept?.YOffset ?? 0 };
    });
  }

  OpenPanel() {
    this.Open = true;
    this.showTab(this._OpenTab);
  }

  ClosePanel() {
    this.Open = false;
    this.host.nameInput?.place(null);
    this.host.feedback?.show(false);
    this.host.account?.leave();
  }

  Close() { this.ClosePanel(); }

  showTab(index) {
    if (index !== this._OpenTab && this._OpenTab === accountTab) this.host.account?.leave();
    this._OpenTab = index;
    this.MenuItems.forEach((item, i) => { item.Selected = i === index ? 1 : 0; });
    this.host.feedback?.show(this.Open && index === feedbackTab);
  }

  openAccount() {
    this.showTab(accountTab);
    this.host.account?.refresh();
    if (!this.Open) this.OpenPanel();
  }

  stepTheme(step) {
    const count = this.host.themes().length;
    return this.host.setTheme(stepTheme(this.host.themeIndex(), step, count));
  }

  get masterSlider() { return sliderFromDb(this.masterDb); }

  setMasterSlider(v) {
    this.masterDb = dbFromSlider(v);
    this.host.setMasterDb(this.masterDb);
  }

  usageText() { return `${settingsTexts.usage}${this.host.usageStats.get() ? 'on' : 'off'}`; }

  toggleUsageStats() { this.host.usageStats.set(!this.host.usageStats.get()); }
}
