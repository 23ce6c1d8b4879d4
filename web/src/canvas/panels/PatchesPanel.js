// The patches panel: slides down over the whole window with three tabs ("Save / Share", "Open",
// "Gallery"). It keeps the panel's state (tab, view, title, list, flashes, the pending open) and
// its actions; each tab's content is a page object, and the three views that cover a tab (the
// picked file, the delete question, the replace question) are drawn here.
//
// The interface the pages share:
//   panel.Pages = {save, open, gallery, saveSignedIn?}; the first tab shows Pages.saveSignedIn
//   while host.signedIn() is true and it is set. panel.setPage(name, page) replaces one.
//   A page has Draw(ctx, rect), MouseDown(point, rect) -> bool, and optionally MouseMove(point),
//   MouseUp(point), Wheel(point, dy), Enter() (its tab is shown), Leave() (its tab is left),
//   PanelOpened() (the panel opened on any tab: the gallery starts browsing).
//   rect = {x, y, w, h} in device pixels; pages draw with the helpers of patchesDraw.js and keep
//   the boxes they drew in `boxes` (as drawn at rest), which centreOf(name, row) reads for tests.
//   Pages get presses only while the panel rests (no slide, no tab change, no view over them).
//   Pages call back: panel.library (addSource for more list sources), panel.Title,
//   panel.setTitle(text), panel.openItem(item, mode), panel.runOpen({run, from, gone}) (an open
//   with the unsaved-changes question; run() -> true | false | message text), panel.askRemove(item),
//   panel.flash(key, label), panel.flashLabel(key), panel.refreshList(), panel.ClosePanel(),
//   panel.showTitleField(box), panel.now(), panel.Saving.
import { Easing } from '../tween.js';
import { boxAt, centreOf, colour, drawLoading, drawTabs, drawText, tabStripUnits } from './patchesDraw.js';
import { patchesTexts } from './patchesTexts.js';
import { GalleryPlaceholder, OpenListPage, SaveSharePage } from './patchesPages.js';
import { drawView } from './patchesViews.js';

export const patchesTabKey = 'veskmurl.patchesTab';
export const slideMs = 500;
export const tabOutMs = 250;
export const tabInMs = 400;
export const tabInDelayMs = 400;
export const flashMs = 1500;
export const openMessageMs = 5000;
const ease = Easing.Quintic.InOut;
const columnUnits = 560;

/** The stored tab: 0, 1 or 2; anything else gives 0. */
export function storedTab(text) {
  return text === '0' || text === '1' || text === '2' ? Number(text) : 0;
}

/*
 * host: library (PatchLibrary), signedIn(), storage {get(key), set(key, text)}, randomTitle(),
 * createShareLink(title) -> Promise of whether the browser was asked to open it, shareWarning()
 * -> text or '', message(text, seconds), titleInput {place(cssRect | null), set(text)}, now(),
 * redraw(), tabsOffered?() -> tab numbers.
 */
export class PatchesPanel {
  constructor({ ui, tweens, host }) {
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.library = host.library;
    this.Name = 'PatchesPanel';
    this.Open = false;
    this.Closing = false;
    this.Slide = 0; // 0 hidden above the window .. 1 fully down
    this.Tab = storedTab(host.storage?.get(patchesTabKey) ?? null);
    this.View = 'list';
    this.Title = '';
    this.Items = [];
    this.ItemsLoading = false;
    this.listRequests = 0;
    this.Picked = null;
    this.Saving = false;
    this.Flash = null;
    this.Scroll = 0;
    this.PendingRemoval = null;
    this.PendingOpen = null;
    this.Opening = false;
    this.Error = null; // {text, until}
    this.PageShift = 0; // the shown page's offset in window heights (tab changes)
    this.leaving = null; // {page, shift}
    this.boxes = [];
    this.viewBoxes = [];
    this.fieldBox = null;
    this.Pages = { save: new SaveSharePage(this), open: new OpenListPage(this), gallery: new GalleryPlaceholder(this) };
  }

  Init(scene) { this.ui = scene?.state ?? this.ui; }
  Resize() {}
  now() { return this.host.now?.() ?? this.tweens.now; }

  setPage(name, page) {
    const shown = this.pageOf(this.Tab);
    this.Pages[name] = page;
    if (this.Open && shown !== this.pageOf(this.Tab)) {
      shown?.Leave?.();
      this.pageOf(this.Tab)?.Enter?.();
    }
  }

  pageOf(tab) {
    if (tab === 0) return this.host.signedIn?.() && this.Pages.saveSignedIn ? this.Pages.saveSignedIn : this.Pages.save;
    return tab === 1 ? this.Pages.open : this.Pages.gallery;
  }

  offered() { return this.host.tabsOffered?.() ?? [0, 1, 2]; }

  // --- opening, closing, tabs ---------------------------------------------------------------

  /** Opens on `tab`, or on the stored tab when none is given (the first when that is not offered). */
  OpenPanel(tab) {
    let shown = tab ?? storedTab(this.host.storage?.get(patchesTabKey) ?? null);
    if (!this.offered().includes(shown)) shown = this.offered()[0] ?? 0;
    if (!this.Title) this.setTitle(this.host.randomTitle());
    this.Tab = shown;
    this.View = 'list';
    this.PageShift = 0;
    this.leaving = null;
    this.Open = true;
    this.Closing = false;
    this.slideTween?.stop();
    this.slideTween = this.tweens.tween(this).to({ Slide: 1 }, slideMs).easing(ease).start();
    for (const page of new Set([this.pageOf(0), this.Pages.open, this.Pages.gallery])) page?.PanelOpened?.();
    this.pageOf(shown)?.Enter?.();
    this.refreshList();
    this.host.redraw?.();
  }

  /** Shows `tab`: the old page slides up, the new one in after it. */
  OpenTab(tab) {
    if (!this.Open) {
      this.OpenPanel(tab);
      return;
    }
    const old = this.pageOf(this.Tab);
    this.host.storage?.set(patchesTabKey, String(tab));
    this.View = 'list';
    if (tab !== this.Tab) {
      this.leaving = { page: old, shift: this.PageShift };
      this.leaveTween?.stop();
      this.leaveTween = this.tweens.tween(this.leaving).to({ shift: -1 }, tabOutMs).easing(ease)
        .onComplete(() => { this.leaving = null; }).start();
      this.Tab = tab;
      this.PageShift = 1;
      this.enterTween?.stop();
      this.enterTween = this.tweens.tween(this).to({ PageShift: 0 }, tabInMs).delay(tabInDelayMs).easing(ease).start();
      old?.Leave?.();
    }
    this.pageOf(tab)?.Enter?.();
    if (tab === 1) this.refreshList();
    this.host.redraw?.();
  }

  ClosePanel() {
    if (!this.Open || this.Closing) return;
    this.Closing = true;
    this.host.titleInput?.place(null);
    this.pageOf(this.Tab)?.Leave?.();
    this.slideTween?.stop();
    this.slideTween = this.tweens.tween(this).to({ Slide: 0 }, slideMs).easing(ease).onComplete(() => {
      this.Open = false;
      this.Closing = false;
      this.View = 'list';
    }).start();
    this.host.redraw?.();
  }

  Close() { this.ClosePanel(); }

  setTitle(title) {
    this.Title = String(title ?? '');
    this.host.titleInput?.set(this.Title);
  }

  // --- the list -----------------------------------------------------------------------------

  async refreshList() {
    this.listRequests += 1;
    const request = this.listRequests;
    this.ItemsLoading = true;
    const items = await this.library.listPatches();
    if (request !== this.listRequests) return;
    this.Items = items;
    this.ItemsLoading = false;
    this.host.redraw?.();
  }

  // --- opening a patch ----------------------------------------------------------------------

  /** Open asks first when there are unsaved changes; Insert never does. */
  openItem(item, mode) {
    return this.runOpen({
      mode,
      run: () => this.library.openPatch(item, mode),
      from: this.View,
      gone: (message) => {
        if (this.library.goneAfter(item, message)) this.Items = this.Items.filter((i) => i.key !== item.key);
      },
    });
  }

  /** usePickedFile of the file view, with the same question. */
  openPicked(mode) {
    const picked = this.Picked;
    return this.runOpen({ mode, run: () => this.library.usePickedFile(picked, mode), from: 'file' });
  }

  runOpen({ mode = 'open', run, from = this.View, gone = null }) {
    if (this.Opening) return Promise.resolve(false);
    if (mode === 'open' && this.library.isDirty()) {
      this.PendingOpen = { run, from, gone };
      this.View = 'confirm';
      this.host.redraw?.();
      return Promise.resolve(false);
    }
    return this.finishOpen({ run, from, gone });
  }

  async finishOpen({ run, from, gone }) {
    this.PendingOpen = null;
    this.Opening = true;
    this.View = from;
    this.host.redraw?.();
    let result;
    try {
      result = await run();
    } catch {
      result = false;
    }
    this.Opening = false;
    if (result === true) {
      this.View = 'list';
      this.ClosePanel();
    } else if (typeof result === 'string' && result !== '') {
      this.showError(result);
      gone?.(result);
    } else {
      this.showError(patchesTexts.openFailed);
    }
    this.host.redraw?.();
    return result === true;
  }

  showError(text) { this.Error = { text, until: this.now() + openMessageMs }; }

  errorText() { return this.Error && this.now() < this.Error.until ? this.Error.text : null; }

  /** The replace question's answers. */
  async answerConfirm(answer) {
    const pending = this.PendingOpen;
    // While "Save First" waits for its dialog the question takes no second answer.
    if (!pending || this.Saving) return;
    if (answer === 'cancel') {
      this.PendingOpen = null;
      this.View = pending.from;
      return;
    }
    if (answer === 'saveFirst') {
      const saved = await this.save();
      if (!saved) {
        this.PendingOpen = null;
        this.View = pending.from;
        return;
      }
    }
    await this.finishOpen(pending);
  }

  // --- saving and sharing -------------------------------------------------------------------

  /** savePatch with the panel's title; flashes "Saved" only when the file was written. */
  async save() {
    if (this.Saving) return false;
    this.Saving = true;
    this.host.redraw?.();
    const { ok, failed } = await this.library.savePatch(this.Title);
    this.Saving = false;
    if (ok) {
      this.flash('save', patchesTexts.saved);
      this.refreshList();
    } else if (failed) {
      this.host.message?.(patchesTexts.saveFailed, 4);
    }
    this.host.redraw?.();
    return ok;
  }

  async share() {
    const opened = await this.host.createShareLink(this.Title);
    if (opened) this.flash('share', patchesTexts.opened);
    else this.host.message?.(patchesTexts.shareFailed, 4);
    this.host.redraw?.();
    return opened;
  }

  flash(key, label) { this.Flash = { key, label, until: this.now() + flashMs }; }

  flashLabel(key) {
    const f = this.Flash;
    return f && f.key === key && this.now() < f.until ? f.label : null;
  }

  // --- picked files and removal -------------------------------------------------------------

  /** A picked or dropped file: the Open tab's file view. */
  showPicked(picked) {
    this.Picked = picked;
    if (!this.Open || this.Closing) this.OpenPanel(1);
    else if (this.Tab !== 1) this.OpenTab(1);
    this.View = 'file';
    this.host.redraw?.();
  }

  askRemove(item) {
    this.PendingRemoval = item;
    this.View = 'remove';
    this.host.redraw?.();
  }

  async answerRemove(remove) {
    const item = this.PendingRemoval;
    this.PendingRemoval = null;
    this.View = 'list';
    if (!remove || !item) return false;
    const ok = await this.library.removePatch(item);
    if (ok) this.Items = this.Items.filter((i) => i.key !== item.key);
    this.refreshList();
    this.host.redraw?.();
    return ok;
  }

  // --- frame and input ----------------------------------------------------------------------

  /** True while something drawn changes by itself (slides, loading marks, flashes and messages that end). */
  Update() {
    if (!this.Open) return false;
    const now = this.now();
    const timed = (this.Flash && now < this.Flash.until) || (this.Error && now < this.Error.until);
    const busy = this.Opening || this.ItemsLoading || this.Saving || !!timed || this.Slide < 1 || !!this.leaving;
    // One more frame once it all stopped, so what ended is drawn away.
    const ended = this.wasBusy && !busy;
    this.wasBusy = busy;
    return busy || ended;
  }

  Hit() { return this.Open; }

  /** The content rectangle of the pages and views (device pixels, before any slide). */
  contentRect() {
    const u = this.ui.Unit;
    const w = Math.min(this.ui.Width - 40 * u, columnUnits * u);
    const y = (tabStripUnits + 30) * u;
    // The bottom room holds the open's message line.
    return { x: (this.ui.Width - w) / 2, y, w, h: this.ui.Height - y - 56 * u };
  }

  offsetY() { return -(1 - this.Slide) * this.ui.Height; }

  settled() { return this.Open && !this.Closing && this.Slide >= 1 && !this.leaving && this.PageShift === 0; }

  /** Pages place the title field here while they draw; it is shown only while the panel rests. */
  showTitleField(box) { this.fieldBox = box; }

  Draw(ctx) {
    if (!this.Open || !this.ui) return;
    const ui = this.ui;
    const u = ui.Unit;
    const dy = this.offsetY();
    this.fieldBox = null;
    this.boxes = [];
    this.viewBoxes = [];
    ctx.save();
    ctx.translate(0, dy);
    ctx.fillStyle = colour(ui, 2);
    ctx.fillRect(0, 0, ui.Width, ui.Height);
    drawText(ctx, ui, patchesTexts.heading.toUpperCase(), 20 * u, (tabStripUnits / 2) * u, { px: 14, weight: 200 });
    const offered = this.offered();
    drawTabs(ctx, ui, this.boxes, offered.map((t) => patchesTexts.tabs[t]), offered.indexOf(this.Tab), 0);
    this.boxes.forEach((b) => {
      const m = /^tab(\d)$/.exec(b.name);
      if (m) b.tab = offered[Number(m[1])];
    });
    const rect = this.contentRect();
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, rect.y - 20 * u, ui.Width, ui.Height - rect.y + 20 * u);
    ctx.clip();
    if (this.leaving) this.drawPage(ctx, this.leaving.page, rect, this.leaving.shift);
    if (this.Opening) drawLoading(ctx, ui, ui.Width / 2, rect.y + rect.h / 3, this.now());
    else if (this.View === 'list') this.drawPage(ctx, this.pageOf(this.Tab), rect, this.PageShift);
    else if (!this.leaving) drawView(ctx, this, rect, this.viewBoxes);
    ctx.restore();
    const error = this.errorText();
    if (error) drawText(ctx, ui, error, ui.Width / 2, ui.Height - 26 * u, { align: 'center', px: 10, maxWidth: ui.Width - 40 * u });
    ctx.restore();
    for (const b of [...this.boxes, ...this.viewBoxes]) b.y += dy;
    this.placeTitleField(dy);
  }

  drawPage(ctx, page, rect, shift) {
    if (!page) return;
    ctx.save();
    ctx.translate(0, shift * this.ui.Height);
    page.Draw(ctx, rect);
    ctx.restore();
  }

  placeTitleField(dy) {
    const input = this.host.titleInput;
    if (!input) return;
    const box = this.fieldBox;
    if (!box || !this.settled() || this.View !== 'list') {
      input.place(null);
      return;
    }
    const r = this.ui.Metrics?.PixelRatio ?? 1;
    input.place({ x: box.x / r, y: (box.y + dy) / r, width: box.w / r, height: box.h / r, fontPx: (box.h * 0.55) / r });
  }

  /** Every press while open belongs to the panel. */
  MouseDown(point) {
    if (!this.Open) return false;
    if (this.Closing) return true;
    const panelBox = boxAt(this.boxes, point);
    if (panelBox) {
      if (panelBox.name === 'close') this.ClosePanel();
      else if (panelBox.tab !== undefined && !this.Opening) this.OpenTab(panelBox.tab);
      return true;
    }
    if (this.Opening || !this.settled()) return true;
    if (this.View !== 'list') {
      const box = boxAt(this.viewBoxes, point);
      if (box) this.pressView(box);
      return true;
    }
    this.pageOf(this.Tab)?.MouseDown(point, this.contentRect());
    return true;
  }

  pressView(box) {
    const actions = {
      fileOpen: () => this.openPicked('open'),
      fileInsert: () => this.openPicked('insert'),
      back: () => { this.View = 'list'; this.Picked = null; },
      removeCancel: () => this.answerRemove(false),
      removeDelete: () => this.answerRemove(true),
      confirmCancel: () => this.answerConfirm('cancel'),
      confirmSaveFirst: () => this.answerConfirm('saveFirst'),
      confirmOpenAnyway: () => this.answerConfirm('openAnyway'),
    };
    actions[box.name]?.();
    this.host.redraw?.();
  }

  MouseMove(point) {
    if (this.Open && this.View === 'list') this.pageOf(this.Tab)?.MouseMove?.(point);
  }

  MouseUp(point) {
    if (this.Open && this.View === 'list' && this.settled()) this.pageOf(this.Tab)?.MouseUp?.(point);
    return this.Open;
  }

  Wheel(point, dy) {
    if (this.Open && this.View === 'list' && this.settled()) this.pageOf(this.Tab)?.Wheel?.(point, dy);
  }

  /** The screen centre of a named control of the panel, its view or its page (device pixels). */
  centreOf(name, index) {
    const all = [...this.boxes, ...this.viewBoxes, ...(this.View === 'list' ? this.pageBoxes() : [])];
    const matching = index === undefined ? all : all.filter((b) => b.index === index);
    return centreOf(matching, name);
  }

  pageBoxes() {
    const dy = this.offsetY() + this.PageShift * this.ui.Height;
    return (this.pageOf(this.Tab)?.boxes ?? []).map((b) => ({ ...b, y: b.y + dy }));
  }
}
