// The patches panel's pages without an account: Save / Share (the patch name, a patch file, an
// external share link) and Open (the library list); and the gallery's stand-in until the site
// part fills it. Each page records its controls' boxes in `boxes` while it draws.
import { boxAt, buttonUnits, drawButton, drawLines, drawLoading, drawRow, drawText, rowUnits } from './patchesDraw.js';
import { patchesTexts as t } from './patchesTexts.js';

export const dragStartUnits = 6;

/** The "Patch Name" field with "Randomise Title" at the top of a Save / Share page; answers its height. */
export function drawTitleBlock(ctx, panel, rect, boxes) {
  const { ui } = panel;
  const u = ui.Unit;
  let y = rect.y;
  drawText(ctx, ui, t.patchName.toUpperCase(), rect.x, y + 6 * u, { px: 9, weight: 600, alpha: 0.7 });
  y += 16 * u;
  const randomiseWidth = 120 * u;
  const field = { name: 'titleField', x: rect.x, y, w: rect.w - randomiseWidth - 12 * u, h: 44 * u };
  ctx.save();
  ctx.globalAlpha = 0.3;
  ctx.fillStyle = ui.Palette?.[16] ?? '#000';
  ctx.fillRect(field.x, field.y + field.h - u, field.w, u);
  ctx.restore();
  if (!panel.settled()) drawText(ctx, ui, panel.Title.toUpperCase(), field.x, field.y + field.h / 2, { px: 24, weight: 200, maxWidth: field.w });
  panel.showTitleField(field);
  boxes.push(field);
  drawButton(ctx, ui, boxes, { name: 'randomise', text: t.randomise, x: rect.x + rect.w - randomiseWidth, y: y + 8 * u, w: randomiseWidth, h: 28 * u, outline: true });
  return 96 * u;
}

export class SaveSharePage {
  constructor(panel) {
    this.panel = panel;
    this.boxes = [];
  }

  Draw(ctx, rect) {
    const { panel } = this;
    const { ui } = panel;
    const u = ui.Unit;
    this.boxes = [];
    let y = rect.y + drawTitleBlock(ctx, panel, rect, this.boxes);

    const empty = !panel.library.hasBlocks();
    const disabled = empty || panel.Saving;
    const gap = 16 * u;
    const w = (rect.w - gap) / 2;
    const lineTop = y;
    const lineHeight = Math.max(
      drawLines(ctx, ui, t.saveLine, rect.x + w / 2, lineTop, w, { px: 8.5, alpha: 0.7 }),
      drawLines(ctx, ui, t.shareLine, rect.x + w + gap + w / 2, lineTop, w, { px: 8.5, alpha: 0.7 }),
    );
    y += lineHeight + 10 * u;
    const saveLabel = panel.Saving ? t.saving : panel.flashLabel('save') ?? t.saveToComputer;
    drawButton(ctx, ui, this.boxes, { name: 'save', text: saveLabel, x: rect.x, y, w, disabled });
    drawButton(ctx, ui, this.boxes, { name: 'share', text: panel.flashLabel('share') ?? t.createShareLink, x: rect.x + w + gap, y, w, disabled });
    y += (buttonUnits + 24) * u;
    const note = empty ? t.emptyScene : panel.host.shareWarning?.() ?? '';
    if (note) drawLines(ctx, ui, note, rect.x + rect.w / 2, y, rect.w, { px: 8.5, alpha: 0.8 });
  }

  MouseDown(point) {
    const box = boxAt(this.boxes, point);
    const { panel } = this;
    if (box?.name === 'randomise') panel.setTitle(panel.host.randomTitle());
    else if (box?.name === 'save') panel.save();
    else if (box?.name === 'share') panel.share();
    return !!box;
  }
}

export class OpenListPage {
  constructor(panel) {
    this.panel = panel;
    this.boxes = [];
    this.press = null; // {y, scroll, box, dragging}
    this.listRect = null;
  }

  rowHeight() { return rowUnits(this.panel.ui) * this.panel.ui.Unit; }

  maxScroll() {
    if (!this.listRect) return 0;
    return Math.max(0, this.panel.Items.length * this.rowHeight() - this.listRect.h);
  }

  scrollTo(value) { this.panel.Scroll = Math.max(0, Math.min(this.maxScroll(), value)); }

  Draw(ctx, rect) {
    const { panel } = this;
    const { ui } = panel;
    const u = ui.Unit;
    this.boxes = [];
    const bottomRoom = (buttonUnits + 24) * u;
    const list = { x: rect.x, y: rect.y, w: rect.w, h: rect.h - bottomRoom };
    this.listRect = list;
    this.scrollTo(panel.Scroll);
    const items = panel.Items;
    if (items.length === 0) {
      if (panel.ItemsLoading) drawLoading(ctx, ui, list.x + list.w / 2, list.y + 40 * u, panel.now());
      else drawText(ctx, ui, t.noPatches.toUpperCase(), list.x + list.w / 2, list.y + 40 * u, { align: 'center', px: 11, alpha: 0.7 });
    }
    const h = this.rowHeight();
    ctx.save();
    ctx.beginPath();
    ctx.rect(list.x - 4 * u, list.y, list.w + 8 * u, list.h);
    ctx.clip();
    const rowBoxes = [];
    items.forEach((item, index) => {
      const y = list.y + index * h - panel.Scroll;
      if (y + h < list.y || y > list.y + list.h) return;
      drawRow(ctx, ui, rowBoxes, {
        x: list.x, y, w: list.w, h, name: item.name, detail: item.detail, index,
        buttons: [{ name: 'open', text: t.open, width: 64 }, { name: 'insert', text: t.insert, width: 64, outline: true }],
        bin: item.removable ? 'bin' : null,
      });
    });
    ctx.restore();
    // Rows cut by the list's edges take presses only where they are shown.
    for (const b of rowBoxes) {
      const top = Math.max(b.y, list.y);
      const bottom = Math.min(b.y + b.h, list.y + list.h);
      if (bottom > top) this.boxes.push({ ...b, y: top, h: bottom - top });
    }
    const bw = Math.min(rect.w, 260 * u);
    drawButton(ctx, ui, this.boxes, { name: 'openFromDevice', text: t.openFromDevice, x: rect.x + (rect.w - bw) / 2, y: rect.y + rect.h - buttonUnits * u, w: bw });
  }

  MouseDown(point) {
    this.press = { y: point[1], scroll: this.panel.Scroll, box: boxAt(this.boxes, point), dragging: false };
    return true;
  }

  // A press that moves more than a few units scrolls the list instead of pressing a button.
  MouseMove(point) {
    const press = this.press;
    if (!press) return;
    const dy = point[1] - press.y;
    if (!press.dragging && Math.abs(dy) > dragStartUnits * this.panel.ui.Unit) press.dragging = true;
    if (press.dragging) this.scrollTo(press.scroll - dy);
  }

  MouseUp(point) {
    const press = this.press;
    this.press = null;
    if (!press || press.dragging || !press.box) return;
    const box = boxAt(this.boxes, point);
    if (!box || box.name !== press.box.name || box.index !== press.box.index) return;
    this.pressBox(box);
  }

  pressBox(box) {
    const { panel } = this;
    if (box.name === 'openFromDevice') {
      panel.library.pickPatchFile();
      return;
    }
    const item = panel.Items[box.index];
    if (!item) return;
    if (box.name === 'open') panel.openItem(item, 'open');
    else if (box.name === 'insert') panel.openItem(item, 'insert');
    else if (box.name === 'bin') panel.askRemove(item);
  }

  Wheel(_point, dy) { this.scrollTo(this.panel.Scroll + dy); }

  Leave() { this.press = null; }
}

export class GalleryPlaceholder {
  constructor(panel) {
    this.panel = panel;
    this.boxes = [];
  }

  Draw(ctx, rect) {
    const { ui } = this.panel;
    drawText(ctx, ui, t.nothingHere.toUpperCase(), rect.x + rect.w / 2, rect.y + 40 * ui.Unit, { align: 'center', px: 11, alpha: 0.7 });
  }

  MouseDown() { return false; }
}
