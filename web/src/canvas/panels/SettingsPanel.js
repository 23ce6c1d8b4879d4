// The settings panel: tabs for settings, feedback, about and the account. This module keeps the
// panel's state and its actions (tab changes, theme stepping, master volume, the usage switch,
// opening the account tab) as the page and the automation probe use them.
import { defaultMasterDb } from '../state.js';
import { dbFromSlider, sliderFromDb, stepTheme, tabLabels } from './settingsModel.js';

export const settingsTexts = Object.freeze({
  usage: 'Anonymous usage stats: ',
  build: 'Current Build: ',
  source: 'View the code on GitHub',
  title: 'General',
});
export const feedbackTab = 1;
export const accountTab = 3;

/**
 * host (the SceneHost parts): setTheme(index) → index, themes(), themeIndex(), setMasterDb(dB),
 * usageStats {get, set}, feedback (FeedbackForm), account (AccountPanel), closed().
 */
export class SettingsPanel {
  constructor(host) {
    this.host = host;
    this.Name = 'SettingsPanel';
    this.Open = false;
    this._OpenTab = 0;
    this.masterDb = defaultMasterDb;
    this.MenuItems = [];
    this.Populate();
  }

  Init() {}
  Resize() {}
  Update() { return this.host.account?.animating ?? false; }
  Draw() {}
  Hit() { return this.Open; }
  PointerDown() { return this.Open; }
  PointerMove() {}
  PointerUp() { return this.Open; }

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
    this.host.feedback?.show(false);
    this.host.account?.leave();
    this.host.closed?.();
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
