// The Save / Share tab of a signed-in user: the scene is saved on the site and its link shown,
// ready to copy. "Save" makes the first save (or a remix of a gallery patch), "Save Changes"
// writes over the user's own save, "Save As" makes a new one; "Download Patch" saves a file.
import { shareTexts } from '../../app/library/sitePatch.js';

export const siteSaveTexts = Object.freeze({
  addToGallery: 'Add to Gallery',
  save: 'Save',
  saveChanges: 'Save Changes',
  saveAs: 'Save As',
  saving: 'saving...',
  download: 'Download Patch',
  unpublish: 'Unpublish',
  saved: 'Saved',
  linkHeading: 'Share your creation with this unique URL:',
  linkCurrent: 'Saved. Share your creation with this unique URL:',
  copyLink: 'Copy Link',
  share: 'Share',
  emptyScene: 'Create some blocks before you can save & share!',
});
const flashMs = 1500;
const resultMs = 4000;
const buttonUnits = 40;
const gapUnits = 12;
const lineUnits = 22;

/** Which main button the page offers: "save", "saveChanges" or null (the link is current). */
export function mainAction(link, changed) {
  if (!link || link.at === null) return 'save';
  if (!changed) return null;
  return link.owned ? 'saveChanges' : 'save';
}

/**
 * host:
 *   sitePatch             the SitePatch (link, changedSinceLink(), share(kind, title, gallery))
 *   title(), setTitle(t)  the panel's "Patch Name"
 *   hasBlocks()           whether the scene has blocks
 *   shareWarning()        the share-link warning for the scene, or ''
 *   download()            Promise of true when the patch file was saved
 *   copy(text)            Promise of true when the text reached the clipboard
 *   shareSheet(url)       opens the browser's share sheet; null when there is none
 *   urlField              {place(cssRect | null), value, onClick(fn)}: the page's link text field
 *   drawTitle(ctx, rect)  draws the "Patch Name" part; answers the height it took
 *   titlePress(point)     a press on the "Patch Name" part; true when taken
 *   draw                  the panel's drawing helpers
 *   now(), pixelRatio(), changed()
 */
export class SiteSavePage {
  constructor({ ui, host }) {
    this.ui = ui;
    this.host = host;
    this.gallery = true;
    this.saving = false;
    this.flash = null; // {key, label, until}
    this.result = null; // {message, until}
    this.note = '';
    this.boxes = [];
    this.Hover = null;
    host.urlField.onClick(() => this.copyLink('url'));
  }

  get u() { return this.ui.Unit; }
  get phone() { return this.ui.Metrics?.Form === 'phone'; }

  Leave() { this.host.urlField.place(null); }

  flashed(key, label) {
    this.flash = { key, label, until: this.host.now() + flashMs };
    this.host.changed?.();
  }

  labelOf(key, label) {
    const f = this.flash;
    return f && f.key === key && this.host.now() < f.until ? f.label : label;
  }

  Update() { return (this.flash && this.host.now() < this.flash.until) || (this.result && this.host.now() < this.result.until) || this.saving; }

  async save(kind) {
    if (this.saving || !this.host.hasBlocks()) return;
    this.saving = true;
    this.result = null;
    this.host.changed?.();
    try {
      const done = await this.host.sitePatch.share(kind, this.host.title(), this.gallery);
      if (done.title !== this.host.title()) this.host.setTitle(done.title);
      this.note = done.note;
      if (done.message) this.result = { message: done.message, until: this.host.now() + resultMs };
    } finally {
      this.saving = false;
      this.host.changed?.();
    }
  }

  async copyLink(key) {
    const link = this.host.sitePatch.link;
    if (link && (await this.host.copy(link.url))) this.flashed(key, shareTexts.copied);
  }

  async download() {
    if (this.saving || !this.host.hasBlocks()) return;
    if (await this.host.download()) this.flashed('download', siteSaveTexts.saved);
  }

  async unpublish() {
    this.note = await this.host.sitePatch.unpublish();
    this.host.changed?.();
  }

  boxAt([x, y]) {
    return this.boxes.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
  }

  MouseMove(point) { this.Hover = this.boxAt(point)?.name ?? null; }

  MouseDown(point) {
    if (this.host.titlePress?.(point)) return true;
    const box = this.boxAt(point);
    if (!box || box.disabled) return true;
    const actions = {
      gallery: () => { this.gallery = !this.gallery; this.host.changed?.(); },
      save: () => this.save('save'),
      saveChanges: () => this.save('save'),
      saveAs: () => this.save('saveAs'),
      download: () => this.download(),
      copy: () => this.copyLink('copy'),
      share: () => this.host.shareSheet?.(this.host.sitePatch.link.url),
      unpublish: () => this.unpublish(),
    };
    actions[box.name]?.();
    return true;
  }

  /** Screen centre of a named control (gallery, save, saveChanges, saveAs, download, copy, share, unpublish), for tests. */
  centreOf(name) {
    const b = this.boxes.find((box) => box.name === name);
    return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2 } : null;
  }

  /** What the page shows now, as the tests and the drawing read it. */
  shown() {
    const sitePatch = this.host.sitePatch;
    const link = sitePatch.link;
    const changed = sitePatch.changedSinceLink();
    const action = mainAction(link, changed);
    return {
      link,
      heading: link ? (action === null ? siteSaveTexts.linkCurrent : siteSaveTexts.linkHeading) : '',
      main: action,
      saveAs: !!link && link.at !== null && changed,
      download: !this.phone,
      share: !!link && this.phone && !!this.host.shareSheet,
      unpublish: !!link?.owned && link.published === true,
      enabled: !this.saving && this.host.hasBlocks(),
      note: !this.host.hasBlocks() ? siteSaveTexts.emptyScene : this.note || this.host.shareWarning(),
      result: this.result && this.host.now() < this.result.until ? this.result.message : '',
    };
  }

  Draw(ctx, rect) {
    const u = this.u;
    const d = this.host.draw;
    const s = this.shown();
    const boxes = [];
    const r = this.host.pixelRatio();
    let y = rect.y + (this.host.drawTitle?.(ctx, rect) ?? 0);
    const button = (name, label, box, options = {}) => {
      const disabled = options.disabled ?? !s.enabled;
      d.button(ctx, box, this.labelOf(name, label), { hover: this.Hover === name, disabled, ...options });
      boxes.push({ name, ...box, disabled });
    };
    // "Add to Gallery" switch.
    const toggle = { x: rect.x, y, w: rect.w, h: 28 * u };
    d.toggle(ctx, toggle, siteSaveTexts.addToGallery, this.gallery);
    boxes.push({ name: 'gallery', ...toggle });
    y += toggle.h + gapUnits * u;
    if (s.main) {
      const label = this.saving ? siteSaveTexts.saving : s.main === 'save' ? siteSaveTexts.save : siteSaveTexts.saveChanges;
      button(s.main, label, { x: rect.x, y, w: rect.w, h: buttonUnits * u });
      y += (buttonUnits + gapUnits) * u;
    }
    if (s.result) {
      d.text(ctx, s.result, rect.x + rect.w / 2, y + 8 * u, { align: 'center' });
      y += lineUnits * u;
    }
    if (s.link) {
      d.text(ctx, s.heading, rect.x, y + 8 * u, { size: 10 });
      y += lineUnits * u;
      const copyW = 110 * u;
      const field = { x: rect.x, y, w: rect.w - copyW - gapUnits * u, h: 34 * u };
      d.field(ctx, field);
      this.host.urlField.value = s.link.url;
      this.host.urlField.place({ x: field.x / r, y: field.y / r, width: field.w / r, height: field.h / r, fontPx: (field.h * 0.45) / r });
      button('copy', siteSaveTexts.copyLink, { x: field.x + field.w + gapUnits * u, y, w: copyW, h: field.h }, { disabled: false });
      y += field.h + gapUnits * u;
      if (s.unpublish) {
        button('unpublish', siteSaveTexts.unpublish, { x: rect.x, y, w: rect.w, h: buttonUnits * u }, { disabled: this.saving, outline: true });
        y += (buttonUnits + gapUnits) * u;
      }
      if (s.share) {
        button('share', siteSaveTexts.share, { x: rect.x, y, w: rect.w, h: buttonUnits * u }, { disabled: false });
        y += (buttonUnits + gapUnits) * u;
      }
    } else this.host.urlField.place(null);
    const half = (rect.w - gapUnits * u) / 2;
    if (s.saveAs) button('saveAs', siteSaveTexts.saveAs, { x: rect.x, y, w: s.download ? half : rect.w, h: buttonUnits * u });
    if (s.download) {
      const x = s.saveAs ? rect.x + half + gapUnits * u : rect.x;
      button('download', siteSaveTexts.download, { x, y, w: s.saveAs ? half : rect.w, h: buttonUnits * u }, { outline: true });
    }
    if (s.saveAs || s.download) y += (buttonUnits + gapUnits) * u;
    if (s.note) d.text(ctx, s.note, rect.x, y + 8 * u, { size: 9, alpha: 0.8, room: rect.w, wrap: true });
    this.boxes = boxes;
  }
}
