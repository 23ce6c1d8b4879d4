// The frame around an open Stage: outside it the scene the Stage sits in, as the dimmed picture
// taken when opening, with the Stage block at an anchor and a wedge pointing into the frame; a
// tab reading "STAGE" and a close button. A press on the close button or outside closes the Stage.
import { drawBlock } from '../render/drawBlock.js';
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';

const closeRadius = 16;

/* host: open() -> the open-Stage record or null, headerBottom(), close() */
export class StageFrame {
  constructor({ ui, host }) {
    this.ui = ui;
    this.host = host;
  }

  frame() {
    const ui = this.ui;
    const u = ui.Unit;
    const top = this.host.headerBottom();
    const record = this.host.open();
    if (ui.Height > 1.3 * ui.Width) {
      const y = top + 96 * u;
      return { x: 8 * u, y, w: ui.Width - 16 * u, h: ui.Height - y - 70 * u, anchor: [ui.Width / 2, top + 44 * u], phone: true };
    }
    const x = 100 * u;
    const y = top + 36 * u;
    const w = ui.Width - x - 22 * u;
    const h = ui.Height - y - 22 * u;
    const by = Math.min(Math.max(record?.blockY ?? y, y + 60 * u), y + h - 60 * u);
    return { x, y, w, h, anchor: [50 * u, by], phone: false };
  }

  closeCentre(f) { return [f.x + f.w - 20 * this.ui.Unit, f.y]; }

  /** A press while a Stage is open: the close button or outside the frame closes it. */
  press([px, py]) {
    if (!this.host.open()) return false;
    const f = this.frame();
    const [cx, cy] = this.closeCentre(f);
    const onClose = Math.hypot(px - cx, py - cy) <= closeRadius * this.ui.Unit;
    const outside = px < f.x || px > f.x + f.w || py < f.y || py > f.y + f.h;
    if (!onClose && (!outside || py <= this.host.headerBottom())) return false;
    this.host.close();
    return true;
  }

  Draw(ctx) {
    const record = this.host.open();
    if (!record) return;
    const ui = this.ui;
    const p = ui.Palette;
    const u = ui.Unit;
    const f = this.frame();
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, ui.Width, ui.Height);
    ctx.rect(f.x, f.y, f.w, f.h);
    ctx.clip('evenodd');
    ctx.fillStyle = p[0];
    ctx.fillRect(0, 0, ui.Width, ui.Height);
    const [ax, ay] = f.anchor;
    if (record.image) ctx.drawImage(record.image, ax - record.blockX, ay - record.blockY);
    ctx.globalAlpha = 0.8;
    ctx.fillStyle = p[2];
    ctx.fillRect(0, 0, ui.Width, ui.Height);
    ctx.globalAlpha = 1;
    const row = blockById.get('source.stage');
    drawBlock(ctx, { originX: ax, originY: ay, scaledGridSize: record.grid || ui.GridSize }, { colors: p }, { block: { x: 0, y: 0 }, def: row });
    ctx.globalAlpha = 1;
    ctx.fillStyle = p[0];
    ctx.beginPath();
    if (f.phone) {
      ctx.moveTo(ax - 12 * u, ay + 20 * u);
      ctx.lineTo(ax + 12 * u, ay + 20 * u);
      ctx.lineTo(ax, f.y);
    } else {
      ctx.moveTo(ax + 20 * u, ay - 12 * u);
      ctx.lineTo(ax + 20 * u, ay + 12 * u);
      ctx.lineTo(f.x, ay);
    }
    ctx.fill();
    ctx.restore();
    ctx.save();
    ctx.strokeStyle = p[16];
    ctx.lineWidth = Math.max(1, u);
    ctx.strokeRect(f.x, f.y, f.w, f.h);
    ctx.font = `400 ${Math.round(10 * u)}px Dosis`;
    const tabW = ctx.measureText('STAGE').width + 50 * u;
    const tabX = f.x + 44 * u;
    ctx.fillStyle = p[0];
    ctx.fillRect(tabX, f.y - 10 * u, tabW, 20 * u);
    ctx.strokeRect(tabX, f.y - 10 * u, tabW, 20 * u);
    ctx.fillStyle = p[16];
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText('STAGE', tabX + tabW / 2, f.y);
    const [cx, cy] = this.closeCentre(f);
    ctx.fillStyle = p[0];
    ctx.beginPath();
    ctx.arc(cx, cy, closeRadius * u, 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(cx - 4 * u, cy - 4 * u);
    ctx.lineTo(cx + 4 * u, cy + 4 * u);
    ctx.moveTo(cx + 4 * u, cy - 4 * u);
    ctx.lineTo(cx - 4 * u, cy + 4 * u);
    ctx.stroke();
    ctx.restore();
  }
}
