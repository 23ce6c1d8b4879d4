// The Save / Share tab of a signed-in user: the scene is saved on the site and its link shown,
// ready to copy. "Save" makes the first save (or a remix of a gallery patch), "Save Changes"
// writes over the user's own save, "Save As" makes a new one, "Download Patch" saves a file.
import { boxAt, buttonUnits, colour, drawButton, drawLines, drawText } from './patchesDraw.js';
import { drawTitleBlock } from './patchesPages.js';
import { patchesTexts } from './patchesTexts.js';
import { shareTexts } from '../../app/library/sitePatch.js';

export const siteSaveTexts = Object.freeze({
  addToGallery: 'Add to Gallery',
  save: 'Save',
  saveChanges: 'Save Changes',
  saveAs: 'Save As',
  download: 'Download Patch',
  unpublish: 'Unpublish',
  linkHeading: 'Share your creation with this unique URL:',
  linkCurrent: 'Saved. Share your creation with this unique URL:',
  copyLink: 'Copy Link',
  share: 'Share',
});
const gapUnits = 12;
const switchUnits = 28;
const fieldUnits = 34;

/** Which main button the page offers: "save", "saveChanges" or null (the link is current). */
export function mainAction(link, changed) {
  if (!link || link.at === null) return 'save';
  if (!changed) return null;
  return link.owned ? 'saveChanges' : 'save';
}

/**
 * panel: the PatchesPanel (ui, Title, setTitle, Saving, flash, flashLabel, save(), settled(), host.randomTitle).
 * host:
 *   sitePatch             the SitePatch (link, changedSinceLink(), share(kind, title, gallery), unpublish())
 *   hasBlocks()           whether the scene has blocks
 *   shareWarning()        the share-link warning for the scene, or ''
 *   copy(text)            Promise of true when the text reached the clipboard
 *   shareSheet            (url) => opens the browser's share sheet, or null where there is none
 *   urlField              {place(cssRect | null), value, onClick(fn)}: the page's link text field
 */
export class SiteSavePage {
  constructor(panel, host) {
    this.panel = panel;
    this.host = host;
    this.gallery = true;
    this.note = '';
    this.boxes = [];
    host.urlField.onClick(() => this.copyLink());
  }

  get ui() { return this.panel.ui; }
  get phone() { return this.ui.Metrics?.Form === 'phone'; }

  Leave() { this.host.urlField.place(null); }

  async save(kind) {
    const panel = this.panel;
    if (panel.Saving || !this.host.hasBlocks()) return;
    panel.Saving = true;
    panel.host.redraw?.();
    try {
      const done = await this.host.sitePatch.share(kind, panel.Title, this.gallery);
      if (done.title !== panel.Title) panel.setTitle(done.title);
      this.note = done.note;
      if (done.message) panel.flash('siteSave', done.message);
    } finally {
      panel.Saving = false;
      panel.host.redraw?.();
    }
  }

  // From "Copy Link" or a click in the link's field; "Copy Link" says when it worked.
  async copyLink() {
    const link = this.host.sitePatch.link;
    if (link && (await this.host.copy(link.url))) {
      this.panel.flash('copy', shareTexts.copied);
      this.panel.host.redraw?.();
    }
  }

  async unpublish() {
    this.note = await this.host.sitePatch.unpublish();
    this.panel.host.redraw?.();
  }

  MouseDown(point) {
    const box = boxAt(this.boxes, point);
    const panel = this.panel;
    const actions = {
      randomise: () => panel.setTitle(panel.host.randomTitle()),
      gallery: () => { this.gallery = !this.gallery; },
      save: () => this.save('save'),
      saveChanges: () => this.save('save'),
      saveAs: () => this.save('saveAs'),
      download: () => panel.save(),
      copy: () => this.copyLink(),
      share: () => this.host.shareSheet?.(this.host.sitePatch.link.url),
      unpublish: () => this.unpublish(),
    };
    actions[box?.name]?.();
    panel.host.redraw?.();
    return !!box;
  }

  /** What the page offers now. */
  shown() {
    const sitePatch = this.host.sitePatch;
    const link = sitePatch.link;
    const changed = sitePatch.changedSinceLink();
    const main = mainAction(link, changed);
    const empty = !this.host.hasBlocks();
    return {
      link,
      heading: link ? (main === null ? siteSaveTexts.linkCurrent : siteSaveTexts.linkHeading) : '',
      main,
      saveAs: !!link && link.at !== null && changed,
      download: !this.phone,
      share: !!link && this.phone && !!this.host.shareSheet,
      unpublish: !!link?.owned && link.published === true,
      enabled: !this.panel.Saving && !empty,
      note: empty ? patchesTexts.emptyScene : this.note || this.host.shareWarning(),
    };
  }

  Draw(ctx, rect) {
    const { ui, panel } = this;
    const u = ui.Unit;
    const s = this.shown();
    this.boxes = [];
    let y = rect.y + drawTitleBlock(ctx, panel, rect, this.boxes);
    // A button's flash shows in place of its label: "Link copied" on Copy Link, the panel's
    // "Saved" of a patch file on Download Patch.
    const button = (name, text, box, { flash = name, ...options } = {}) => {
      const shownText = (flash && panel.flashLabel(flash)) ?? text;
      drawButton(ctx, ui, this.boxes, { name, text: shownText, h: buttonUnits * u, disabled: !s.enabled, ...box, ...options });
    };
    this.drawSwitch(ctx, rect.x, y);
    y += (switchUnits + gapUnits) * u;
    if (s.main) {
      const text = panel.Saving ? patchesTexts.saving : s.main === 'save' ? siteSaveTexts.save : siteSaveTexts.saveChanges;
      button(s.main, text, { x: rect.x, y, w: rect.w }, { flash: null });
      y += (buttonUnits + gapUnits) * u;
    }
    const flashed = panel.flashLabel('siteSave');
    if (s.link || flashed) {
      drawText(ctx, ui, flashed ?? s.heading, rect.x, y + 8 * u, { px: 9, weight: 600, alpha: 0.8, maxWidth: rect.w });
      y += 22 * u;
    }
    if (s.link) {
      y = this.drawLink(ctx, rect, y, s.link.url, button);
      if (s.unpublish) {
        button('unpublish', siteSaveTexts.unpublish, { x: rect.x, y, w: rect.w }, { outline: true, disabled: panel.Saving });
        y += (buttonUnits + gapUnits) * u;
      }
      if (s.share) {
        button('share', siteSaveTexts.share, { x: rect.x, y, w: rect.w }, { disabled: false });
        y += (buttonUnits + gapUnits) * u;
      }
    } else this.host.urlField.place(null);
    const half = (rect.w - gapUnits * u) / 2;
    if (s.saveAs) button('saveAs', siteSaveTexts.saveAs, { x: rect.x, y, w: s.download ? half : rect.w }, { outline: true, flash: null });
    if (s.download) {
      const text = panel.Saving ? patchesTexts.saving : siteSaveTexts.download;
      button('download', text, { x: s.saveAs ? rect.x + half + gapUnits * u : rect.x, y, w: s.saveAs ? half : rect.w }, { outline: true, flash: 'save' });
    }
    if (s.saveAs || s.download) y += (buttonUnits + gapUnits * 2) * u;
    if (s.note) drawLines(ctx, ui, s.note, rect.x + rect.w / 2, y, rect.w, { px: 8.5, alpha: 0.8 });
  }

  // The "Add to Gallery" switch: a rounded track with its knob at the right when on.
  drawSwitch(ctx, x, y) {
    const { ui } = this;
    const u = ui.Unit;
    const w = 34 * u;
    const h = 16 * u;
    const top = y + ((switchUnits - 16) / 2) * u;
    ctx.save();
    ctx.fillStyle = colour(ui, this.gallery ? 4 : 16);
    ctx.globalAlpha = this.gallery ? 1 : 0.3;
    ctx.beginPath();
    // An older embedded browser's canvas may have no rounded rectangles: a plain track then.
    if (ctx.roundRect) ctx.roundRect(x, top, w, h, h / 2);
    else ctx.rect(x, top, w, h);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = colour(ui, 2);
    ctx.beginPath();
    ctx.arc(this.gallery ? x + w - h / 2 : x + h / 2, top + h / 2, h / 2 - 2 * u, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
    const textWidth = drawText(ctx, ui, siteSaveTexts.addToGallery.toUpperCase(), x + w + 10 * u, y + (switchUnits / 2) * u, { px: 9, weight: 600 });
    this.boxes.push({ name: 'gallery', x, y, w: w + 10 * u + textWidth, h: switchUnits * u });
  }

  // The link's text field (copies on click) and "Copy Link"; answers the next free y.
  drawLink(ctx, rect, y, url, button) {
    const { ui, panel } = this;
    const u = ui.Unit;
    const copyW = 110 * u;
    const field = { x: rect.x, y, w: rect.w - copyW - gapUnits * u, h: fieldUnits * u };
    ctx.save();
    ctx.globalAlpha = 0.3;
    ctx.fillStyle = colour(ui, 16);
    ctx.fillRect(field.x, field.y + field.h - u, field.w, u);
    ctx.restore();
    this.host.urlField.value = url;
    const r = ui.Metrics?.PixelRatio ?? 1;
    const resting = panel.settled() && panel.View === 'list';
    this.host.urlField.place(resting ? { x: field.x / r, y: field.y / r, width: field.w / r, height: field.h / r, fontPx: (field.h * 0.4) / r } : null);
    if (!resting) drawText(ctx, ui, url, field.x, field.y + field.h / 2, { px: 9, maxWidth: field.w });
    button('copy', siteSaveTexts.copyLink, { x: field.x + field.w + gapUnits * u, y, w: copyW, h: field.h }, { disabled: false });
    return y + field.h + gapUnits * u;
  }
}
