// The "MAKE STAGE" button: shown while blocks are selected at top level (none of them a Stage,
// nothing placed or dragged); it wraps the selection into a new Stage. It sits right of the
// selection on screen (left when there is no room), else at the top right under the header.
import { TextColourOn } from '../shapes/palettes.js';

const text = 'MAKE STAGE';
const marginUnits = 20;
const gapUnits = 8;
const belowHeaderUnits = 32;

/* host: visible() -> whether it is shown now, selectionBounds() -> device box {x0, y0, x1, y1} or null,
   allSelected() -> whether every block is selected, headerBottom(), wrap() */
export class MakeStageButton {
  constructor({ ui, host }) {
    this.ui = ui;
    this.host = host;
    this.Hover = false;
  }

  box(ctx) {
    const ui = this.ui;
    const r = ui.Metrics?.PixelRatio ?? 1;
    const u = ui.Unit;
    const measure = ctx ?? ui.SubCanvas?.[0];
    let textWidth = text.length * 7 * r;
    if (measure) {
      measure.save();
      measure.font = `400 ${13 * r}px Dosis`;
      measure.letterSpacing = `${0.05 * 13 * r}px`;
      textWidth = measure.measureText(text).width;
      measure.restore();
    }
    const w = textWidth + 28 * r;
    const h = 41 * r;
    const m = marginUnits * u;
    const p = gapUnits * u;
    const top = this.host.headerBottom() + belowHeaderUnits * u;
    let x = ui.Width - m - w;
    let y = top;
    const b = this.host.selectionBounds();
    const onScreen = b && b.x1 >= 0 && b.x0 <= ui.Width && b.y1 >= 0 && b.y0 <= ui.Height;
    const pastEdges = b && (b.x0 < 0 || b.x1 > ui.Width || b.y0 < 0 || b.y1 > ui.Height);
    if (onScreen && !(this.host.allSelected() && pastEdges)) {
      if (b.x1 + p + w <= ui.Width - m) x = b.x1 + p;
      else if (b.x0 - p - w >= m) x = b.x0 - p - w;
      else return { x, y, w, h };
      y = Math.min(Math.max(b.y0, top), ui.Height - m - h);
    }
    return { x, y, w, h };
  }

  contains([px, py]) {
    if (!this.host.visible()) return false;
    const b = this.box();
    return px >= b.x && px <= b.x + b.w && py >= b.y && py <= b.y + b.h;
  }

  /** A press on the button wraps the selection. */
  press(point) {
    if (!this.contains(point)) return false;
    this.host.wrap();
    return true;
  }

  move(point) { this.Hover = this.contains(point); }

  Draw(ctx) {
    if (!this.host.visible()) return;
    const ui = this.ui;
    const p = ui.Palette;
    const r = ui.Metrics?.PixelRatio ?? 1;
    const b = this.box(ctx);
    ctx.save();
    ctx.fillStyle = p[2];
    ctx.globalAlpha = 0.16;
    ctx.fillRect(b.x, b.y, b.w, b.h + 5 * ui.Unit);
    ctx.globalAlpha = 0.9;
    ctx.fillRect(b.x, b.y, b.w, b.h);
    ctx.globalAlpha = 1;
    let colour = p[16];
    if (this.Hover) {
      ctx.fillStyle = p[18];
      ctx.fillRect(b.x, b.y + 6 * r, b.w, 29 * r);
      colour = TextColourOn({ colors: p }, p[18]) ?? colour;
    }
    ctx.fillStyle = colour;
    ctx.font = `400 ${13 * r}px Dosis`;
    ctx.letterSpacing = `${0.05 * 13 * r}px`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, b.x + b.w / 2, b.y + b.h / 2);
    ctx.restore();
  }
}
