// The credit line under the header: the title and author of a gallery patch by someone else,
// its likes and views when it is published, and at the right the signed-in user's handle. The
// author, the like mark and the handle are links; presses on them come before any other stage
// input, except while a large panel or the options panel covers the stage.
import { drawLikeMark } from './likeMark.js';

const fontUnits = 8;
const marginUnits = 20;
const belowHeaderUnits = 14;
const lineUnits = 14;
const markGapUnits = 4;
// Links are a little taller than their text so they are easy to hit.
const linkPadUnits = 3;
const viewsOpacity = 0.6;

/** "12 VIEWS", "1 VIEW" */
export function viewsText(views) { return `${views} VIEW${views === 1 ? '' : 'S'}`; }

/**
 * host:
 *   credit()        the credit record {title, by, published, liked, likes, views} or null
 *   handle()        the signed-in user's handle, or null
 *   stageOpen()     a Stage is open (the line is not drawn)
 *   covered()       a large panel or the options panel is open
 *   headerBottom()  device pixels
 *   searchAuthor(text), like(), openAccount()
 */
export class CreditLine {
  constructor({ ui, host }) {
    this.ui = ui;
    this.host = host;
    this.Hover = null;
    this.boxes = [];
  }

  font() { return `400 ${Math.round(fontUnits * this.ui.Unit)}px Dosis`; }

  measure(ctx, text) {
    const measuring = ctx ?? this.ui.SubCanvas?.[0];
    if (!measuring) return text.length * fontUnits * 0.5 * this.ui.Unit;
    measuring.save();
    measuring.font = this.font();
    const width = measuring.measureText(text).width;
    measuring.restore();
    return width;
  }

  /** What is drawn where (device pixels): texts and the link boxes. */
  layout(ctx) {
    const u = this.ui.Unit;
    const shown = { texts: [], links: [], mark: null };
    if (this.host.stageOpen()) return shown;
    const credit = this.host.credit();
    const handle = this.host.handle();
    const top = this.host.headerBottom() + belowHeaderUnits * u;
    const line = lineUnits * u;
    const pad = linkPadUnits * u;
    const size = fontUnits * u;
    const link = (name, x, y, w) => shown.links.push({ name, x, y: y - size / 2 - pad, w, h: size + 2 * pad });
    let x = marginUnits * u;
    if (credit) {
      const head = `${credit.title.toUpperCase()} BY `;
      const author = `@${credit.by.toUpperCase()}`;
      shown.texts.push({ text: head, x, y: top });
      x += this.measure(ctx, head);
      shown.texts.push({ text: author, x, y: top, underline: this.Hover === 'author' });
      link('author', x, top, this.measure(ctx, author));
      if (credit.published) {
        const y = top + line;
        x = marginUnits * u;
        shown.mark = { x: x + size / 2, y, size, liked: credit.liked };
        const likes = String(credit.likes);
        shown.texts.push({ text: likes, x: x + size + markGapUnits * u, y });
        const likeWidth = size + markGapUnits * u + this.measure(ctx, likes);
        link('like', x, y, likeWidth);
        shown.texts.push({ text: `   ${viewsText(credit.views)}`, x: x + likeWidth, y, alpha: viewsOpacity });
      }
    }
    if (handle) {
      const text = `SIGNED IN AS ${handle.toUpperCase()}`;
      const w = this.measure(ctx, text);
      const right = this.ui.Width - marginUnits * u;
      shown.texts.push({ text, x: right - w, y: top });
      link('account', right - w, top, w);
    }
    return shown;
  }

  /** The link boxes drawn now (device pixels), for what must keep clear of them. */
  LinkBoxes() { return this.boxes; }

  /** The lower edge of the lowest link, else the header's. */
  Bottom() { return Math.max(this.host.headerBottom(), ...this.boxes.map((b) => b.y + b.h)); }

  linkAt([px, py]) {
    if (this.host.covered()) return null;
    return this.layout().links.find((b) => px >= b.x && px <= b.x + b.w && py >= b.y && py <= b.y + b.h)?.name ?? null;
  }

  /** A press on a link acts on it; true when the press was taken. */
  press(point) {
    const name = this.linkAt(point);
    if (!name) return false;
    if (name === 'author') this.host.searchAuthor(`@${this.host.credit().by}`);
    else if (name === 'like') this.host.like();
    else this.host.openAccount();
    return true;
  }

  /** Hover: {over (a link is under the pointer), changed (another link or none than before)}. */
  move(point) {
    const hover = this.linkAt(point);
    const changed = hover !== this.Hover;
    this.Hover = hover;
    return { over: hover !== null, changed };
  }

  Draw(ctx) {
    const shown = this.layout(ctx);
    this.boxes = shown.links;
    if (shown.texts.length === 0) return;
    const p = this.ui.Palette;
    const u = this.ui.Unit;
    ctx.save();
    ctx.fillStyle = p[16];
    ctx.strokeStyle = p[16];
    ctx.font = this.font();
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    for (const t of shown.texts) {
      ctx.globalAlpha = t.alpha ?? 1;
      ctx.fillText(t.text, t.x, t.y);
      if (t.underline) {
        const y = t.y + (fontUnits / 2 + 1) * u;
        ctx.lineWidth = Math.max(1, 0.6 * u);
        ctx.beginPath();
        ctx.moveTo(t.x, y);
        ctx.lineTo(t.x + ctx.measureText(t.text).width, y);
        ctx.stroke();
      }
    }
    ctx.globalAlpha = 1;
    if (shown.mark) drawLikeMark(ctx, shown.mark.x, shown.mark.y, shown.mark.size, shown.mark.liked);
    ctx.restore();
  }
}
