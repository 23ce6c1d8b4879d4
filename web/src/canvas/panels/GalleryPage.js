// The Gallery tab of the patches panel: the search field, the four sorts (the chosen one
// underlined), the rows of public patches with their like marks and "Open" / "Insert", and
// "Show More". The list scrolls by wheel or by a drag of more than 6 units; near its end the
// next page comes by itself.
import { galleryRowDetail, gallerySortNames, gallerySorts, galleryTexts } from '../../app/library/gallery.js';
import { boxAt, buttonUnits, colour, drawButton, drawLoading, drawText } from './patchesDraw.js';
import { OpenListPage } from './patchesPages.js';
import { patchesTexts } from './patchesTexts.js';
import { drawLikeMark } from './likeMark.js';

const searchUnits = 36;
const sortUnits = 30;
const gapUnits = 10;
const moreUnits = 56;
const likeUnits = 40;

/**
 * It scrolls and takes row presses as the Open list does (a press that moves more than a few
 * units drags the list; a row's button acts when let go over it), with its own scroll position.
 * panel: the PatchesPanel (ui, settled(), now(), View).
 * host:
 *   browser            the GalleryBrowser
 *   searchField        {place(cssRect | null), value, onEnter(fn)}: the page's search input
 *   open(item, mode)   opens or inserts a gallery patch through the panel
 *   like(item)         toggles its like
 */
export class GalleryPage extends OpenListPage {
  constructor(panel, host) {
    super(panel);
    this.host = host;
    this.Scroll = 0;
    this.list = null;
    this.justOpened = false;
    host.searchField.onEnter(() => this.search());
  }

  get browser() { return this.host.browser; }
  get ui() { return this.panel.ui; }

  // The panel opening browses (on any tab); showing the tab later browses again. The panel
  // shows its tab right after it says it opened: that showing needs no second request.
  PanelOpened() {
    this.Scroll = 0;
    this.browser.browse();
    this.justOpened = true;
    queueMicrotask(() => { this.justOpened = false; });
  }

  Enter() {
    if (this.justOpened) return;
    this.Scroll = 0;
    this.browser.browse();
  }

  Leave() {
    this.host.searchField.place(null);
    this.press = null;
  }

  search() {
    this.Scroll = 0;
    this.browser.search(this.host.searchField.value);
  }

  contentHeight() {
    return this.browser.items.length * this.rowHeight() + (this.browser.more ? moreUnits * this.ui.Unit : 0);
  }

  maxScroll() { return Math.max(0, this.contentHeight() - (this.list?.h ?? 0)); }

  /** Units left below the shown part of the list. */
  unitsFromEnd() { return (this.maxScroll() - this.Scroll) / this.ui.Unit; }

  scrollTo(value) {
    this.Scroll = Math.max(0, Math.min(this.maxScroll(), value));
    this.browser.scrolled(this.unitsFromEnd());
  }

  Wheel(_point, dy) { this.scrollTo(this.Scroll + dy); }

  MouseDown(point) {
    const box = boxAt(this.boxes, point);
    if (box && !box.inList) {
      this.pressBox(box);
      return true;
    }
    this.press = { y: point[1], scroll: this.Scroll, box, dragging: false };
    return true;
  }

  pressBox(box) {
    const b = this.browser;
    const item = b.items[box.index];
    if (box.name === 'search') this.search();
    else if (box.name === 'sort') {
      this.Scroll = 0;
      b.setSort(box.sort);
    } else if (box.name === 'more') b.showMore();
    else if (item && box.name === 'like') this.host.like(item);
    else if (item && (box.name === 'open' || box.name === 'insert')) this.host.open(item, box.name);
  }

  Draw(ctx, rect) {
    const { ui, panel } = this;
    const u = ui.Unit;
    const b = this.browser;
    this.boxes = [];
    this.drawSearch(ctx, rect);
    const sortY = rect.y + (searchUnits + gapUnits) * u;
    const sortW = rect.w / gallerySorts.length;
    gallerySorts.forEach((sort, i) => {
      const x = rect.x + i * sortW;
      const chosen = sort === b.sort;
      drawText(ctx, ui, gallerySortNames[sort].toUpperCase(), x + sortW / 2, sortY + (sortUnits / 2) * u, { align: 'center', px: 9, weight: 600, alpha: chosen ? 1 : 0.55 });
      if (chosen) {
        ctx.fillStyle = colour(ui, 16);
        ctx.fillRect(x + 14 * u, sortY + (sortUnits - 4) * u, sortW - 28 * u, Math.max(1, 1.5 * u));
      }
      this.boxes.push({ name: 'sort', sort, index: i, x, y: sortY, w: sortW, h: sortUnits * u });
    });
    const top = sortY + (sortUnits + gapUnits) * u;
    // A failed next page keeps the list and says why under it.
    const messageRoom = b.message && b.items.length ? 24 * u : 0;
    this.list = { x: rect.x, y: top, w: rect.w, h: Math.max(0, rect.y + rect.h - top - messageRoom) };
    this.Scroll = Math.max(0, Math.min(this.maxScroll(), this.Scroll));
    this.drawList(ctx);
    const centre = rect.x + rect.w / 2;
    const below = top + 40 * u;
    if (b.items.length === 0) {
      if (b.loading) drawLoading(ctx, ui, centre, below, panel.now());
      else drawText(ctx, ui, (b.message || galleryTexts.empty).toUpperCase(), centre, below, { align: 'center', px: 11, alpha: 0.7, maxWidth: rect.w });
    } else if (b.message) drawText(ctx, ui, b.message, centre, rect.y + rect.h - 12 * u, { align: 'center', px: 9, alpha: 0.8, maxWidth: rect.w });
    // Shown near its end, the list asks for its next page by itself.
    if (!b.loading && b.more) b.scrolled(this.unitsFromEnd());
  }

  drawSearch(ctx, rect) {
    const { ui, panel } = this;
    const u = ui.Unit;
    const buttonW = 100 * u;
    const field = { x: rect.x, y: rect.y, w: rect.w - buttonW - gapUnits * u, h: searchUnits * u };
    ctx.save();
    ctx.globalAlpha = 0.3;
    ctx.fillStyle = colour(ui, 16);
    ctx.fillRect(field.x, field.y + field.h - u, field.w, u);
    ctx.restore();
    const r = ui.Metrics?.PixelRatio ?? 1;
    const resting = panel.settled() && panel.View === 'list';
    this.host.searchField.place(resting ? { x: field.x / r, y: field.y / r, width: field.w / r, height: field.h / r, fontPx: (field.h * 0.5) / r } : null);
    if (!resting) drawText(ctx, ui, this.host.searchField.value.toUpperCase(), field.x, field.y + field.h / 2, { px: 18, weight: 200, maxWidth: field.w });
    drawButton(ctx, ui, this.boxes, { name: 'search', text: galleryTexts.search, x: rect.x + rect.w - buttonW, y: rect.y + 4 * u, w: buttonW, h: (searchUnits - 8) * u, outline: true });
  }

  drawList(ctx) {
    const { ui } = this;
    const u = ui.Unit;
    const b = this.browser;
    const list = this.list;
    const h = this.rowHeight();
    const rowBoxes = [];
    ctx.save();
    ctx.beginPath();
    ctx.rect(list.x - 4 * u, list.y, list.w + 8 * u, list.h);
    ctx.clip();
    b.items.forEach((item, index) => {
      const y = list.y + index * h - this.Scroll;
      if (y + h >= list.y && y <= list.y + list.h) this.drawRow(ctx, rowBoxes, item, index, { x: list.x, y, w: list.w, h });
    });
    if (b.more) {
      const y = list.y + b.items.length * h - this.Scroll + gapUnits * u;
      const w = Math.min(list.w, 200 * u);
      drawButton(ctx, ui, rowBoxes, { name: 'more', text: galleryTexts.showMore, x: list.x + (list.w - w) / 2, y, w, disabled: b.loading });
      if (b.loading && b.items.length) drawLoading(ctx, ui, list.x + list.w / 2, y + (buttonUnits / 2) * u, this.panel.now());
    }
    ctx.restore();
    // Rows cut by the list's edges take presses only where they are shown.
    for (const box of rowBoxes) {
      const top = Math.max(box.y, list.y);
      const bottom = Math.min(box.y + box.h, list.y + list.h);
      if (bottom > top) this.boxes.push({ ...box, y: top, h: bottom - top, inList: true });
    }
  }

  // The like mark and count at the left, the title and its line, "Open" and "Insert".
  drawRow(ctx, boxes, item, index, row) {
    const { ui } = this;
    const u = ui.Unit;
    const mid = row.y + row.h / 2;
    ctx.save();
    ctx.fillStyle = colour(ui, 16);
    drawLikeMark(ctx, row.x + 7 * u, mid, 11 * u, item.liked);
    ctx.restore();
    drawText(ctx, ui, String(item.likes), row.x + 16 * u, mid, { px: 9 });
    boxes.push({ name: 'like', index, x: row.x, y: row.y, w: likeUnits * u, h: row.h });
    let right = row.x + row.w;
    for (const [name, text, outline] of [['insert', patchesTexts.insert, true], ['open', patchesTexts.open, false]]) {
      right -= 64 * u;
      drawButton(ctx, ui, boxes, { name, text, index, outline, x: right, y: row.y + (row.h - 28 * u) / 2, w: 64 * u, h: 28 * u });
      right -= 6 * u;
    }
    const x = row.x + (likeUnits + 4) * u;
    const room = right - x - 8 * u;
    drawText(ctx, ui, item.title.toUpperCase(), x, row.y + row.h * 0.36, { px: 10, weight: 600, maxWidth: room });
    drawText(ctx, ui, galleryRowDetail(item), x, row.y + row.h * 0.72, { px: 8, alpha: 0.6, maxWidth: room });
    ctx.save();
    ctx.globalAlpha = 0.15;
    ctx.fillStyle = colour(ui, 16);
    ctx.fillRect(row.x, row.y + row.h - Math.max(1, 0.5 * u), row.w, Math.max(1, 0.5 * u));
    ctx.restore();
  }
}
