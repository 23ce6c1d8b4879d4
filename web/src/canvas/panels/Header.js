// The header across the top: the title, the four block menus with their drop-down, the patches
// and settings buttons. A block is made by pressing an item and leaving the drop-down
// downwards with the pointer still pressed; the new block is then dragged by that press.
import { Easing } from '../tween.js';
import { drawMenuPicture, traceDiamond } from './menuPictures.js';
import { TextColourOn } from '../shapes/palettes.js';
import { completeBlockMenu, visibleMenu } from './blockMenu.js';

const rowUnits = 60;
const ease = Easing.Exponential.InOut;
export const menuColours = [17, 18, 19, 20, 21];

/*
 * host: closeOptions(), openPatches(), openSettings(), stageOpen(), createFromMenu(menuId, point)
 * (makes the block at the grid cell under the device point and drags it on), titleMargin() (units
 * the new-scene control pushes the title right), createNewPress(point) (the new-scene control's
 * press, answered first).
 */
export class Header {
  constructor({ ui, tweens, host, renamed = [] }) {
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.renamed = renamed;
    this.populated = false;
    this.Selected = -1;
    this.Openness = 0; // 0..1 of the drop-down's depth
    this.Page = 0;
    this.PageOffset = 0; // cells, animated
    this.InfoOpen = -1;
    this.Pressed = null; // {item, point}
    this.PointerAt = null;
    this.Hover = null;
    this.openTween = null;
    this.pageTween = null;
    this.ItemsIn = 0; // the open category's items coming in, 0..1
    this.Highlights = []; // per tab, 0..1
    this.itemsTween = null;
    this.tabTweens = [];
  }

  Init() {}

  /** Completes the menu table once (the first sync). */
  Populate() {
    if (this.populated) return;
    completeBlockMenu(this.ui.BlockCreator.MenuJson, { renamed: this.ui.IsPlugin ? this.renamed : [] });
    this.populated = true;
  }

  Menus() { return visibleMenu(this.ui.BlockCreator.MenuJson, !!this.host.stageOpen?.()); }

  get u() { return this.ui.Unit; }
  Rows() { return this.ui.Metrics?.Form === 'desktop' ? 1 : 2; }
  RowBottom() { return rowUnits * this.Rows() * this.u; }
  ItemsPerPage() { return this.ui.Metrics?.ItemsPerPage ?? 6; }
  CellUnits() { return this.ui.Width / (this.ItemsPerPage() + 1) / this.u; }
  DepthUnits() { return this.CellUnits() * Math.min(1, (this.ui.Height * 2) / Math.max(1, this.ui.Width)); }

  /** The header's lower edge in device pixels: the open drop-down's bottom while it is open. */
  Bottom() { return this.RowBottom() + this.DepthUnits() * this.u * this.Openness; }
  Contains([, y]) { return y <= this.Bottom(); }
  get Open() { return this.Selected >= 0; }

  Resize() {}

  // --- geometry --------------------------------------------------------------------------------

  font(weight, units) { return `${weight} ${Math.round(units * this.u)}px Dosis`; }

  measure(text, font) {
    const ctx = this.ui.Canvas.Ctx ?? this.ui.SubCanvas?.[0];
    if (!ctx) return text.length * 6 * this.u;
    ctx.save();
    ctx.font = font;
    const w = ctx.measureText(text).width;
    ctx.restore();
    return w;
  }

  menuRowTop() { return this.Rows() === 2 ? rowUnits * this.u : 0; }

  /** The tabs: [{index, name, x, w}] centred as a group in the menu row. */
  Tabs() {
    const pad = (this.ui.Metrics?.Form === 'tablet' ? 40 : 60) * this.u;
    const tabs = this.Menus().map((c, index) => ({ index, name: c.name.toUpperCase(), w: this.measure(c.name.toUpperCase(), this.font(400, 10)) + pad }));
    const total = tabs.reduce((s, t) => s + t.w, 0);
    let x = (this.ui.Width - total) / 2;
    for (const t of tabs) {
      t.x = x;
      x += t.w;
    }
    return tabs;
  }

  Buttons() {
    const u = this.u;
    const settingsW = (this.CellUnits() / 2) * u;
    const patchesW = this.measure('PATCHES', this.font(400, 10)) + 40 * u;
    const settingsX = this.ui.Width - settingsW;
    return { patches: { x: settingsX - patchesW, w: patchesW }, settings: { x: settingsX, w: settingsW } };
  }

  paginated(category) { return category && category.items.length > this.ItemsPerPage(); }
  sideMargin(category) { return this.paginated(category) ? (this.CellUnits() / 2) * this.u : 0; }

  /** Item centres of the open category in device pixels. */
  Items() {
    const category = this.Menus()[this.Selected];
    if (!category) return [];
    const cell = this.CellUnits() * this.u;
    const left = 20 * this.u + (2 / 3) * this.sideMargin(category);
    const y = this.RowBottom() + (this.DepthUnits() * this.u) / 2;
    return category.items.map((item, i) => ({ item, i, x: left + (i + 0.5 - this.PageOffset) * cell, y }));
  }

  itemAt([px, py]) {
    if (this.Openness < 1 || py < this.RowBottom()) return null;
    const half = 2 * this.ui.GridSize;
    const margin = this.sideMargin(this.Menus()[this.Selected]);
    if (px < margin || px > this.ui.Width - margin) return null;
    return this.Items().find((it) => Math.abs(px - it.x) <= half && Math.abs(py - it.y) <= half) ?? null;
  }

  infoAt([px, py]) {
    const u = this.u;
    return this.Items().find((it) => px >= it.x - 52 * u && px <= it.x - 28 * u && py >= it.y - 42 * u && py <= it.y - 18 * u) ?? null;
  }

  tabAt([px, py]) {
    const top = this.menuRowTop();
    const u = this.u;
    if (py < top + 5 * u || py > top + rowUnits * u - 5 * u) return null;
    return this.Tabs().find((t) => px >= t.x + 2 * u && px <= t.x + t.w - 2 * u) ?? null;
  }

  buttonAt([px, py]) {
    const u = this.u;
    if (py < 5 * u || py > rowUnits * u - 5 * u) return null;
    const b = this.Buttons();
    if (px >= b.settings.x && px <= b.settings.x + b.settings.w) return 'settings';
    if (px >= b.patches.x && px <= b.patches.x + b.patches.w) return 'patches';
    return null;
  }

  arrowAt([px, py]) {
    const category = this.Menus()[this.Selected];
    if (!this.paginated(category) || this.Openness < 1) return null;
    const u = this.u;
    if (py < this.RowBottom() + 20 * u || py > this.Bottom() - 20 * u) return null;
    const margin = this.sideMargin(category);
    if (px < margin) return -1;
    if (px > this.ui.Width - margin) return 1;
    return null;
  }

  // --- input ---------------------------------------------------------------------------------

  MouseDown(point) {
    this.PointerAt = point;
    // The new-scene control sits in the header row and its strip under it: it answers first.
    if (this.host.createNewPress?.(point)) return true;
    if (point[1] > this.Bottom()) {
      if (this.Open) this.CloseMenu();
      return false;
    }
    const button = this.buttonAt(point);
    if (button) {
      this.host.closeOptions?.();
      if (button === 'patches') this.host.openPatches?.();
      else this.host.openSettings?.();
      return true;
    }
    const tab = this.tabAt(point);
    if (tab) {
      if (tab.index !== this.Selected) this.OpenMenu(tab.index);
      return true;
    }
    const arrow = this.arrowAt(point);
    if (arrow) {
      this.TurnPage(arrow);
      return true;
    }
    const info = this.infoAt(point);
    if (info && this.InfoOpen !== info.i) {
      this.InfoOpen = info.i;
      return true;
    }
    const item = this.itemAt(point);
    if (item) {
      if (this.InfoOpen === item.i) this.InfoOpen = -1;
      else this.Pressed = { item: item.item, point };
      return true;
    }
    return point[1] <= this.Bottom();
  }

  MouseMove(point) {
    this.PointerAt = point;
    this.Hover = this.buttonAt(point);
    const pressed = this.Pressed;
    if (!pressed) return;
    // Only leaving the drop-down downwards makes a block; a sideways drag inside makes nothing.
    if (point[1] > this.Bottom() - 20 * this.u) {
      this.Pressed = null;
      this.CloseMenu();
      this.host.createFromMenu?.(pressed.item.id, point);
    }
  }

  MouseUp() { this.Pressed = null; }

  OpenMenu(index) {
    this.host.closeOptions?.();
    this.Selected = index;
    this.Page = 0;
    this.PageOffset = 0;
    this.InfoOpen = -1;
    this.openTween?.stop();
    this.openTween = this.tweens.tween(this).to({ Openness: 1 }, 500).easing(ease).start();
    this.ItemsIn = 0;
    this.itemsTween?.stop();
    this.itemsTween = this.tweens.tween(this).to({ ItemsIn: 1 }, 600).delay(250).easing(ease).start();
    this.highlightTabs();
  }

  CloseMenu() {
    this.Selected = -1;
    this.InfoOpen = -1;
    this.Pressed = null;
    this.openTween?.stop();
    this.openTween = this.tweens.tween(this).to({ Openness: 0 }, 300).easing(ease).start();
    this.highlightTabs();
  }

  // The selected tab's bar grows in (400 ms), the others' fade (250 ms).
  highlightTabs() {
    this.Menus().forEach((category, i) => {
      const selected = i === this.Selected;
      this.tabTweens[i]?.stop();
      this.tabTweens[i] = this.tweens.tween(this.Highlights).to({ [i]: selected ? 1 : 0 }, selected ? 400 : 250).easing(ease).start();
    });
  }

  TurnPage(direction) {
    const category = this.Menus()[this.Selected];
    const per = this.ItemsPerPage();
    const pages = Math.ceil(category.items.length / per);
    this.Page = Math.max(0, Math.min(pages - 1, this.Page + direction));
    this.pageTween?.stop();
    this.pageTween = this.tweens.tween(this).to({ PageOffset: this.Page * per }, 500).easing(ease).start();
  }

  Update() { return this.Pressed !== null; }

  // --- drawing -------------------------------------------------------------------------------

  Draw(ctx) {
    const ui = this.ui;
    const p = ui.Palette;
    if (!p?.length) return;
    const u = this.u;
    const bottom = this.Bottom();
    ctx.save();
    ctx.globalAlpha = 0.16;
    ctx.fillStyle = p[2];
    ctx.fillRect(0, 0, ui.Width, bottom + 5 * u);
    ctx.globalAlpha = 0.9;
    ctx.fillRect(0, 0, ui.Width, bottom);
    ctx.globalAlpha = 1;
    ctx.fillStyle = p[16];
    ctx.font = this.font(200, 28);
    ctx.textBaseline = 'middle';
    const title = 'VESKMURL 2';
    if (this.Rows() === 2) {
      ctx.textAlign = 'center';
      ctx.fillText(title, ui.Width / 2, (rowUnits / 2) * u);
    } else {
      ctx.textAlign = 'left';
      ctx.fillText(title, (20 + (this.host.titleMargin?.() ?? 0)) * u, (rowUnits / 2) * u);
    }
    ctx.strokeStyle = p[1];
    ctx.lineWidth = Math.max(1, u);
    if (this.Rows() === 2) this.line(ctx, rowUnits * u);
    if (this.Openness > 0) this.line(ctx, this.RowBottom());
    this.drawTabs(ctx);
    this.drawButtons(ctx);
    if (this.Openness > 0) this.drawDropDown(ctx);
    this.drawPressed(ctx);
    ctx.restore();
  }

  line(ctx, y) {
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(this.ui.Width, y);
    ctx.stroke();
  }

  drawTabs(ctx) {
    const p = this.ui.Palette;
    const u = this.u;
    const top = this.menuRowTop();
    ctx.font = this.font(400, 10);
    ctx.textAlign = 'center';
    for (const tab of this.Tabs()) {
      const cx = tab.x + tab.w / 2;
      const cy = top + (rowUnits / 2) * u;
      const shown = this.Highlights[tab.index] ?? 0;
      if (shown > 0) {
        const colour = p[menuColours[tab.index % menuColours.length]];
        ctx.save();
        ctx.globalAlpha = shown;
        ctx.fillStyle = colour;
        ctx.fillRect(tab.x + 2 * u, cy - 10 * u, tab.w - 4 * u, 20 * u);
        ctx.restore();
      }
      if (tab.index === this.Selected) {
        const colour = p[menuColours[tab.index % menuColours.length]];
        ctx.fillStyle = colour;
        ctx.beginPath();
        ctx.moveTo(cx - 5 * u, cy + 10 * u);
        ctx.lineTo(cx + 5 * u, cy + 10 * u);
        ctx.lineTo(cx, cy + 15 * u);
        ctx.fill();
        ctx.fillStyle = TextColourOn({ colors: p }, colour) ?? p[16];
      } else {
        ctx.fillStyle = p[16];
      }
      ctx.fillText(tab.name, cx, cy);
      if (tab.index > 0) {
        ctx.fillStyle = p[1];
        ctx.fillRect(tab.x, cy - 8 * u, Math.max(1, u / 2), 16 * u);
      }
    }
  }

  drawButtons(ctx) {
    const p = this.ui.Palette;
    const u = this.u;
    const b = this.Buttons();
    const cy = (rowUnits / 2) * u;
    ctx.fillStyle = p[16];
    ctx.font = this.font(400, 10);
    ctx.textAlign = 'center';
    ctx.fillText('PATCHES', b.patches.x + b.patches.w / 2, cy);
    const sx = b.settings.x + b.settings.w / 2;
    ctx.strokeStyle = p[16];
    ctx.lineWidth = Math.max(1, 1.5 * u);
    for (const dy of [-3, 3]) {
      ctx.beginPath();
      for (let k = 0; k <= 4; k += 1) ctx[k === 0 ? 'moveTo' : 'lineTo'](sx - 8 * u + 4 * k * u, cy + dy * u + (k % 2 ? -2 : 2) * u);
      ctx.stroke();
    }
    if (this.Hover) {
      const box = b[this.Hover];
      const x = box.x + box.w / 2;
      ctx.beginPath();
      ctx.moveTo(x - 4 * u, rowUnits * u - 4 * u);
      ctx.lineTo(x + 4 * u, rowUnits * u - 4 * u);
      ctx.lineTo(x, rowUnits * u - 9 * u);
      ctx.fill();
    }
  }

  drawDropDown(ctx) {
    const ui = this.ui;
    const p = ui.Palette;
    const u = this.u;
    const top = this.RowBottom();
    const bottom = this.Bottom();
    const category = this.Menus()[this.Selected];
    ctx.save();
    ctx.beginPath();
    const margin = this.sideMargin(category);
    ctx.rect(margin, top, ui.Width - 2 * margin, bottom - top);
    ctx.clip();
    const cell = this.CellUnits() * u;
    // The items rise into place as they come in; their hit areas are where they end up.
    ctx.globalAlpha = this.ItemsIn;
    ctx.translate(0, (1 - this.ItemsIn) * 20 * u);
    for (const it of this.Items()) {
      if (it.x < -cell || it.x > ui.Width + cell) continue;
      if (this.InfoOpen === it.i) {
        this.drawInfo(ctx, it, cell);
        continue;
      }
      drawMenuPicture(ctx, ui, it.item.id, it.x, it.y, this.ItemsIn);
      ctx.fillStyle = p[16];
      ctx.font = ui.Metrics?.TxtMid ?? this.font(400, 10);
      ctx.textAlign = 'center';
      ctx.fillText(it.item.name.toUpperCase(), it.x, it.y + 40 * u);
      this.drawInfoMark(ctx, it.x - 40 * u, it.y - 30 * u);
    }
    ctx.restore();
    if (this.paginated(category)) {
      ctx.save();
      const cy = (top + bottom) / 2;
      ctx.strokeStyle = p[16];
      ctx.lineWidth = Math.max(1, 1.5 * u);
      ctx.globalAlpha = this.Page === 0 ? 0.3 : 1;
      this.arrow(ctx, margin / 2, cy, -1);
      ctx.globalAlpha = 1;
      this.arrow(ctx, ui.Width - margin / 2, cy, 1);
      ctx.restore();
    }
  }

  arrow(ctx, x, y, dir) {
    const u = this.u;
    ctx.beginPath();
    ctx.moveTo(x - dir * 4 * u, y - 8 * u);
    ctx.lineTo(x + dir * 4 * u, y);
    ctx.lineTo(x - dir * 4 * u, y + 8 * u);
    ctx.stroke();
  }

  drawInfoMark(ctx, x, y) {
    const u = this.u;
    ctx.save();
    ctx.strokeStyle = this.ui.Palette[16];
    ctx.lineWidth = Math.max(1, u * 0.75);
    traceDiamond(ctx, x, y, 11 * u);
    ctx.stroke();
    ctx.fillStyle = this.ui.Palette[16];
    ctx.font = this.font(400, 9);
    ctx.textAlign = 'center';
    ctx.fillText('?', x, y);
    ctx.restore();
  }

  drawInfo(ctx, it, cell) {
    const ui = this.ui;
    const u = this.u;
    ctx.fillStyle = ui.Palette[16];
    ctx.font = ui.Metrics?.TxtItalic ?? this.font(300, 7.5);
    ctx.textAlign = 'left';
    const width = cell - 30 * u;
    const left = it.x - width / 2;
    let y = it.y - 12 * u;
    let line = '';
    for (const word of String(it.item.description ?? '').split(/\s+/)) {
      const next = line ? `${line} ${word}` : word;
      if (line && ctx.measureText(next).width > width) {
        ctx.fillText(line, left, y);
        y += 11.25 * u;
        line = word;
      } else {
        line = next;
      }
    }
    if (line) ctx.fillText(line, left, y);
    this.arrow(ctx, it.x - 40 * u, it.y - 30 * u, -1);
  }

  drawPressed(ctx) {
    if (!this.Pressed || !this.PointerAt) return;
    drawMenuPicture(ctx, this.ui, this.Pressed.item.id, this.PointerAt[0], this.PointerAt[1], 0.5);
  }
}
