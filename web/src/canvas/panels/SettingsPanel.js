// The settings panel: tabs for settings, feedback, about and the account. This module keeps the
// panel's state and its actions (tab changes, theme stepping, master volume, the usage switch,
// opening the account tab) as the page and the automation probe use them.
import { defaultMasterDb } from '../state.js';
import { Easing, tweens as pageTweens } from '../tween.js';
import { aboutTexts, dbFromSlider, masterSliderRange, settingsTexts, sliderFromDb, stepTheme, tabLabels } from './settingsModel.js';
import { drawSettings } from './settingsDraw.js';

export const sourcePageUrl = 'https://github.com/veskmurl/veskmurl';

const slideMs = 500;
const tabInMs = 400;
const tabOutMs = 250;
const silentMeterDb = -100;

export const feedbackTab = 1;
export const accountTab = 3;

/**
 * host (the SceneHost parts): setTheme(index) → index, themes(), themeIndex(), setMasterDb(dB),
 * usageStats {get, set}, feedback (FeedbackForm), account (AccountPanel), nameInput
 * (AccountHandleInput), openUrl(url), levelDb() (the output level for the meter), tweens (the
 * tween engine, default the page's).
 *
 * The panel slides down over the window when opened and back up when closed (`Open` turns false
 * when it has gone); a chosen tab's content slides in after the others have slid out.
 */
export class SettingsPanel {
  constructor(host) {
    this.host = host;
    this.Name = 'SettingsPanel';
    this.Open = false;
    this.closing = false;
    this.hovered = null;
    this.hoverChanged = false;
    this.OffsetY = 0;
    this.slide = null;
    this.tabTweens = [];
    this.peakDb = silentMeterDb;
    this.tweens = host.tweens ?? pageTweens;
    this._OpenTab = 0;
    this.masterDb = defaultMasterDb;
    this.MenuItems = [];
    this.boxes = [];
    this.ui = host.ui ?? null;
    this.Populate();
  }

  Init(scene) { this.ui = scene.state; }

  get height() { return this.ui?.Height ?? 0; }
  // A new window size ends the slides where they were going, measured by the new height.
  Resize() {
    if (this.closing) {
      this.slide?.stop();
      this.Open = false;
      this.closing = false;
    } else if (this.Open) {
      this.slide?.stop();
      this.OffsetY = 0;
    }
    this.stopTabTweens();
    this.placeTabs();
  }
  // Frames are wanted while the account tab settles or shows a loading sign, or while the meter's
  // level moves (the slides run on the tween engine, which asks for frames itself).
  Update() {
    if (!this.Open) return false;
    const meterMoved = this._OpenTab === 0 && this.levelDb() !== this.drawnLevelDb;
    const account = this.host.account;
    const loading = this._OpenTab === accountTab && !!account && !account.noBackend
      && (account.Account === undefined || (!!account.Account && !account.Account.stats));
    return meterMoved || loading || this.hoverChanged || (account?.animating ?? false);
  }
  Hit() { return this.Open; }
  // The control under the pointer is drawn marked (links underlined, buttons with a triangle).
  MouseMove(point) {
    const name = this.Open ? this.boxAt(point)?.name ?? null : null;
    if (name !== this.hovered) {
      this.hovered = name;
      this.hoverChanged = true;
    }
  }
  MouseUp() { return this.Open; }

  // The meter's level, and its peak since the last press on the meter.
  levelDb() {
    const level = Number(this.host.levelDb?.() ?? silentMeterDb);
    const db = Number.isFinite(level) ? level : silentMeterDb;
    if (db > this.peakDb) this.peakDb = db;
    return db;
  }

  resetPeak() { this.peakDb = silentMeterDb; }

  Draw(context) {
    if (this.Open && this.ui) this.boxes = drawSettings(context, this, this.ui);
    this.hoverChanged = false;
    const field = this.Open && this._OpenTab === accountTab ? this.boxes.find((b) => b.name === 'nameField') : null;
    this.host.nameInput?.place(field ?? null, this.ui?.Metrics?.PixelRatio ?? 1);
  }

  boxAt([x, y]) {
    return this.boxes.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
  }

  // Screen centre of a named control (tab0..tab3, close, themePrevious, themeNext, master, meter,
  // usage, source, credit0..credit2, signIn, back, openBrowser, saveName, signOut), for tests.
  centreOf(name) {
    const b = this.boxes.find((box) => box.name === name);
    return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2 } : null;
  }

  MouseDown(point) {
    if (!this.Open) return false;
    if (this.closing) return true;
    const box = this.boxAt(point);
    if (box) this.press(box, point);
    return true;
  }

  press(box, [x]) {
    const account = this.host.account;
    const credit = /^credit(\d)$/.exec(box.name);
    if (credit) return this.host.openUrl?.(aboutTexts.credits[Number(credit[1])].link);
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
      meter: () => this.resetPeak(),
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

  // Slides the panel down from above, showing the last tab.
  OpenPanel() {
    const shown = this.Open && !this.closing;
    this.Open = true;
    this.closing = false;
    if (!shown) {
      this.stopTabTweens();
      this.OffsetY = -this.height;
      this.placeTabs();
      this.slideTo(0);
    }
    this.host.feedback?.show(this._OpenTab === feedbackTab);
  }

  // Slides the panel up; it stops being open once it has gone.
  ClosePanel() {
    this.host.nameInput?.place(null);
    this.host.feedback?.show(false);
    this.host.account?.leave();
    if (!this.Open || this.closing) return;
    this.closing = true;
    this.slideTo(-this.height, () => {
      this.Open = false;
      this.closing = false;
    });
  }

  Close() { this.ClosePanel(); }

  slideTo(offsetY, done) {
    this.slide?.stop();
    this.slide = this.tweens.tween(this).to({ OffsetY: offsetY }, slideMs).easing(Easing.Exponential.InOut)
      .onComplete(() => done?.()).start();
  }

  // The open tab selected with its content in place, the others' content out of view.
  placeTabs() {
    this.MenuItems.forEach((item, i) => {
      item.Selected = i === this._OpenTab ? 1 : 0;
      item.YOffset = i === this._OpenTab ? 0 : -this.height;
    });
  }

  stopTabTweens() {
    for (const tween of this.tabTweens) tween.stop();
    this.tabTweens = [];
  }

  // Selects a tab: the others' content slides out at once, the chosen one's slides in after it.
  showTab(index) {
    if (index !== this._OpenTab && this._OpenTab === accountTab) this.host.account?.leave();
    const changed = index !== this._OpenTab;
    this._OpenTab = index;
    this.stopTabTweens();
    if (!this.Open || !changed) this.placeTabs();
    else {
      this.MenuItems.forEach((item, i) => {
        const tween = this.tweens.tween(item);
        this.tabTweens.push(i === index
          ? tween.to({ Selected: 1 }, tabInMs).start()
          : tween.to({ Selected: 0, YOffset: -this.height }, tabOutMs).start());
      });
      const chosen = this.MenuItems[index];
      if (chosen) {
        chosen.YOffset = -this.height;
        this.tabTweens.push(this.tweens.tween(chosen).to({ YOffset: 0 }, tabInMs).delay(tabInMs).easing(Easing.Exponential.InOut).start());
      }
    }
    this.host.feedback?.show(this.Open && !this.closing && index === feedbackTab);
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
