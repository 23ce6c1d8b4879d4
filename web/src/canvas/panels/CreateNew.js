// The new-scene control at the header's left edge: an icon shown while the scene holds blocks;
// pressing it opens a strip under the header asking "Clear the Stage?" with a tick (clear) and a
// cross (keep).
import { Easing } from '../tween.js';

const ease = Easing.Exponential.InOut;
const rowUnits = 60;
const iconX = 25;
const tickX = 130;
const crossX = 190;
const stripUnits = 40;
const hitUnits = 14;

/* host: blockCount(), closeHeaderMenu(), resetScene(), headerBottom() */
export class CreateNew {
  constructor({ ui, tweens, host }) {
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.Shown = 0; // icon slide 0..1
    this.Confirming = false;
    this.Strip = 0; // confirmation strip 0..1
    this.Hover = null;
    this.slide = null;
    this.strip = null;
  }

  get u() { return this.ui.Unit; }

  /** Units the header title moves right: 30 with the icon, 50 while the confirmation is open. */
  TitleMargin() { return 30 * this.Shown + 20 * this.Strip; }

  /** Slides the icon in when the scene got blocks, out (closing the strip) when it is empty. */
  CheckState() {
    const want = this.host.blockCount() > 0 ? 1 : 0;
    if (want === 0 && this.Confirming) this.CloseConfirm();
    if (this.target === want) return;
    this.target = want;
    this.slide?.stop();
    this.slide = this.tweens.tween(this).to({ Shown: want }, 600).easing(ease).start();
  }

  Update() {
    this.CheckState();
    return false;
  }

  iconAt([x, y]) {
    const u = this.u;
    return this.Shown > 0.5 && Math.abs(x - iconX * u) <= hitUnits * u && y <= rowUnits * u;
  }

  stripTop() { return this.host.headerBottom(); }

  choiceAt([x, y]) {
    if (!this.Confirming) return null;
    const u = this.u;
    const cy = this.stripTop() + (stripUnits / 2) * u;
    if (Math.abs(y - cy) > hitUnits * u) return null;
    if (Math.abs(x - tickX * u) <= hitUnits * u) return 'tick';
    if (Math.abs(x - crossX * u) <= hitUnits * u) return 'cross';
    return null;
  }

  MouseDown(point) {
    if (this.iconAt(point)) {
      this.host.closeHeaderMenu();
      this.OpenConfirm();
      return true;
    }
    if (!this.Confirming) return false;
    const choice = this.choiceAt(point);
    if (choice === 'tick') {
      this.CloseConfirm();
      this.host.resetScene();
      return true;
    }
    this.CloseConfirm();
    return choice === 'cross';
  }

  MouseMove(point) { this.Hover = this.choiceAt(point); }

  OpenConfirm() {
    this.Confirming = true;
    this.strip?.stop();
    this.strip = this.tweens.tween(this).to({ Strip: 1 }, 500).easing(ease).start();
  }

  CloseConfirm() {
    this.Confirming = false;
    this.strip?.stop();
    this.strip = this.tweens.tween(this).to({ Strip: 0 }, 300).easing(ease).start();
  }

  Draw(ctx) {
    const p = this.ui.Palette;
    if (!p?.length) return;
    const u = this.u;
    ctx.save();
    if (this.Shown > 0) {
      const x = (iconX - 40 * (1 - this.Shown)) * u;
      const y = (rowUnits / 2) * u;
      ctx.globalAlpha = this.Shown;
      ctx.strokeStyle = p[16];
      ctx.lineWidth = Math.max(1, 1.5 * u);
      ctx.strokeRect(x - 6 * u, y - 8 * u, 12 * u, 16 * u);
      ctx.beginPath();
      ctx.moveTo(x, y - 4 * u);
      ctx.lineTo(x, y + 4 * u);
      ctx.moveTo(x - 4 * u, y);
      ctx.lineTo(x + 4 * u, y);
      ctx.stroke();
    }
    if (this.Strip > 0) {
      const top = this.stripTop();
      const h = stripUnits * u * this.Strip;
      ctx.globalAlpha = 0.9 * this.Strip;
      ctx.fillStyle = p[2];
      ctx.fillRect(0, top, 230 * u, h);
      ctx.globalAlpha = this.Strip;
      const cy = top + h / 2;
      ctx.fillStyle = p[16];
      ctx.font = `400 ${Math.round(10 * u)}px Dosis`;
      ctx.textBaseline = 'middle';
      ctx.textAlign = 'left';
      ctx.fillText(this.ui.L10n.UI.CreateNew.Verify.toUpperCase(), 20 * u, cy);
      ctx.strokeStyle = p[16];
      ctx.lineWidth = Math.max(1, 1.5 * u);
      const grow = (name) => (this.Hover === name ? 1.2 : 1);
      const t = 6 * u * grow('tick');
      ctx.beginPath();
      ctx.moveTo(tickX * u - t, cy);
      ctx.lineTo(tickX * u - t / 3, cy + t * 0.7);
      ctx.lineTo(tickX * u + t, cy - t * 0.7);
      const c = 5 * u * grow('cross');
      ctx.moveTo(crossX * u - c, cy - c);
      ctx.lineTo(crossX * u + c, cy + c);
      ctx.moveTo(crossX * u + c, cy - c);
      ctx.lineTo(crossX * u - c, cy + c);
      ctx.stroke();
    }
    ctx.restore();
  }
}
