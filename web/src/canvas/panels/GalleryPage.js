// The Gallery tab of the patches panel: the search field, the four sorts, the rows of public
// patches with their like marks and "Open" / "Insert", and "Show More". The list scrolls by
// wheel or by a drag of more than 6 units; near its end the next page comes by itself.
import { galleryRowDetail, gallerySortNames, gallerySorts, galleryTexts } from '../../app/library/gallery.js';
import { drawLikeMark } from './likeMark.js';

const searchUnits = 36;
const sortUnits = 34;
const rowUnits = 40;
const phoneRowUnits = 48;
const moreUnits = 48;
const dragUnits = 6;
const buttonUnits = 64;
const gapUnits = 8;

/**
 * host:
 *   browser            the GalleryBrowser
 *   searchField        {place(cssRect | null), value, onEnter(fn)}: the page's search input
 *   open(item, mode)   opens or inserts a gallery patch
 *   like(item)         toggles its like
 *   draw               the panel's drawing helpers (button, text, loading)
 *   pixelRatio()
 */
export class GalleryPage {
  constructor({ ui, host }) {
    this.ui = ui;
    this.host = host;
    this.scroll = 0;
    this.boxes = [];
    this.press = null;
    this.Hover = null;
    this.view = null;
    host.searchField.onEnter(() => this.search());
  }

  get browser() { return this.host.browser; }
  get u() { return this.ui.Unit; }
  rowHeight() { return (this.ui.Metrics?.Form === 'phone' ? phoneRowUnits : rowUnits) * this.u; }

  Enter() {
    this.scroll = 0;
    this.browser.browse();
  }

  Leave() {
    this.host.searchField.place(null);
    this.press = null;
  }

  search() {
    this.scroll = 0;
    this.browser.search(this.host.searchField.value);
  }

  /** The list's height with "Show More" (device pixels). */
  contentHeight() {
    return this.browser.items.length * this.rowHeight() + (this.browser.more ? moreUnits * this.u : 0);
  }

  maxScroll() { return Math.max(0, this.contentHeight() - (this.view?.h ?? 0)); }

  scrollBy(dy) {
    this.scroll = Math.min(Math.max(0, this.scroll + dy), this.maxScroll());
    this.browser.scrolled((this.maxScroll() - this.scroll) / this.u);
  }

  Wheel(point, dy) { this.scrollBy(dy); }

  boxAt([x, y]) {
    return this.boxes.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
  }

  MouseDown(point) {
    const box = this.boxAt(point);
    const inList = this.view && point[1] >= this.view.y && point[1] <= this.view.y + this.view.h;
    this.press = { start: point, scroll: this.scroll, box, dragging: false };
    if (box && !box.inList) {
      this.act(box);
      this.press = null;
      return true;
    }
    if (!inList) this.press = null;
    return true;
  }

  MouseMove(point) {
    this.Hover = this.boxAt(point)?.name ?? null;
    const press = this.press;
    if (!press) return;
    const dy = press.start[1] - point[1];
    if (!press.dragging && Math.abs(dy) > dragUnits * this.u) press.dragging = true;
    if (press.dragging) {
      this.scroll = press.scroll;
      this.scrollBy(dy);
    }
  }

  MouseUp(point) {
    const press = this.press;
    this.press = null;
    if (!press || press.dragging || !press.box) return;
    if (this.boxAt(point) === press.box) this.act(press.box);
  }

  act(box) {
    const b = this.browser;
    if (box.name === 'search') this.search();
    else if (box.name.startsWith('sort:')) {
      this.scroll = 0;
      b.setSort(box.name.slice(5));
    } else if (box.name === 'more') b.showMore();
    else if (box.item && box.name.startsWith('like:')) this.host.like(box.item);
    else if (box.item && box.name.startsWith('open:')) this.host.open(box.item, 'open');
    else if (box.item && box.name.startsWith('insert:')) this.host.open(box.item, 'insert');
  }

  /** Screen centre of a named control (search, sort:new, more, like:<id>, open:<id>, insert:<id>), for tests. */
  centreOf(name) {
    const b = this.boxes.find((box) => box.name === name);
    return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2 } : null;
  }

  Draw(ctx, rect) {
    const u = this.u;
    const d = this.host.draw;
    const b = this.browser;
    const boxes = [];
    const r = this.host.pixelRatio();
    // Search field and button.
    const buttonW = buttonUnits * 1.4 * u;
    const field = { x: rect.x, y: rect.y, w: rect.w - buttonW - gapUnits * u, h: searchUnits * u };
    d.field(ctx, field);
    this.host.searchField.place({ x: field.x / r, y: field.y / r, width: field.w / r, height: field.h / r, fontPx: (field.h * 0.5) / r });
    const search = { name: 'search', x: rect.x + rect.w - buttonW, y: rect.y, w: buttonW, h: searchUnits * u };
    d.button(ctx, search, galleryTexts.search, { hover: this.Hover === 'search' });
    boxes.push(search);
    // Sorts, the chosen one underlined.
    const sortY = rect.y + (searchUnits + gapUnits) * u;
    const sortW = rect.w / gallerySorts.length;
    gallerySorts.forEach((sort, i) => {
      const box = { name: `sort:${sort}`, x: rect.x + i * sortW, y: sortY, w: sortW, h: sortUnits * u };
      d.tab(ctx, box, gallerySortNames[sort], sort === b.sort);
      boxes.push(box);
    });
    // The list.
    const top = sortY + (sortUnits + gapUnits) * u;
    this.view = { x: rect.x, y: top, w: rect.w, h: Math.max(0, rect.y + rect.h - top) };
    this.scroll = Math.min(this.scroll, this.maxScroll());
    ctx.save();
    ctx.beginPath();
    ctx.rect(this.view.x, this.view.y, this.view.w, this.view.h);
    ctx.clip();
    const rowH = this.rowHeight();
    const visible = (y, h) => y + h >= this.view.y && y <= this.view.y + this.view.h;
    b.items.forEach((item, i) => {
      const y = top + i * rowH - this.scroll;
      if (!visible(y, rowH)) return;
      boxes.push(...this.drawRow(ctx, item, { x: rect.x, y, w: rect.w, h: rowH }));
    });
    let end = top + b.items.length * rowH - this.scroll;
    if (b.more) {
      const more = { name: 'more', x: rect.x + rect.w / 2 - buttonW, y: end + gapUnits * u, w: 2 * buttonW, h: (moreUnits - 2 * gapUnits) * u, inList: true };
      if (visible(more.y, more.h)) {
        d.button(ctx, more, galleryTexts.showMore, { hover: this.Hover === 'more', disabled: b.loading });
        boxes.push(more);
      }
      end += moreUnits * u;
    }
    ctx.restore();
    const below = Math.min(end, this.view.y + this.view.h - 30 * u) + 20 * u;
    if (b.loading) d.loading(ctx, rect.x + rect.w / 2, b.items.length ? below : top + 40 * u);
    else if (b.message) d.text(ctx, b.message, rect.x + rect.w / 2, top + 40 * u, { align: 'center' });
    else if (b.items.length === 0) d.text(ctx, galleryTexts.empty, rect.x + rect.w / 2, top + 40 * u, { align: 'center' });
    this.boxes = boxes.filter((box) => !box.inList || visible(box.y, box.h));
    // Drawn near the end of the list: the next page comes by itself.
    if (!b.loading && b.more) b.scrolled((this.maxScroll() - this.scroll) / u);
  }

  drawRow(ctx, item, row) {
    const u = this.u;
    const d = this.host.draw;
    const boxes = [];
    const mark = 10 * u;
    const like = { name: `like:${item.id}`, item, x: row.x, y: row.y + row.h / 2 - 12 * u, w: 36 * u, h: 24 * u, inList: true };
    ctx.save();
    ctx.fillStyle = this.ui.Palette[16];
    drawLikeMark(ctx, like.x + mark / 2 + 2 * u, row.y + row.h / 2, mark, item.liked);
    ctx.restore();
    d.text(ctx, String(item.likes), like.x + mark + 6 * u, row.y + row.h / 2, { size: 9 });
    boxes.push(like);
    const textX = row.x + 44 * u;
    const buttonW = buttonUnits * u;
    const insert = { name: `insert:${item.id}`, item, x: row.x + row.w - buttonW, y: row.y + 6 * u, w: buttonW, h: row.h - 12 * u, inList: true };
    const open = { ...insert, name: `open:${item.id}`, x: insert.x - buttonW - gapUnits * u };
    const room = open.x - gapUnits * u - textX;
    d.text(ctx, item.title.toUpperCase(), textX, row.y + row.h * 0.35, { size: 11, room });
    d.text(ctx, galleryRowDetail(item), textX, row.y + row.h * 0.72, { size: 8, alpha: 0.7, room });
    d.button(ctx, open, 'Open', { hover: this.Hover === open.name, small: true });
    d.button(ctx, insert, 'Insert', { hover: this.Hover === insert.name, small: true });
    boxes.push(open, insert);
    return boxes;
  }
}
