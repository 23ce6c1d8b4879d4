// The zoom buttons at the bottom left: plus and minus step the zoom through its steps, with a
// short "x 2" readout that fades away.
import { Easing } from '../tween.js';
import { nearestZoomStep, zoomSteps } from '../render/screenMetrics.js';

const resetStep = 3; // zoom 1
const hitHalf = 15; // units
const stepMs = 500;
const readoutHoldMs = 700;
const readoutFadeMs = 500;

export class ZoomButtons {
  constructor({ ui, tweens, host }) {
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.Slot = resetStep;
    this.Hover = { plus: false, minus: false };
    this.Readout = { text: '', alpha: 0 };
    this.zoomTween = null;
    this.readoutTween = null;
    this.Resize();
  }

  Resize() {
    const u = this.ui.Unit;
    const h = this.ui.Height;
    this.Plus = { x: 30 * u, y: h - 30 * u };
    this.Minus = { x: 70 * u, y: h - 30 * u };
  }

  buttonAt([x, y]) {
    const half = hitHalf * this.ui.Unit;
    for (const [name, c] of [['plus', this.Plus], ['minus', this.Minus]]) {
      if (Math.abs(x - c.x) <= half && Math.abs(y - c.y) <= half) return name;
    }
    return null;
  }

  MouseDown(point) {
    const button = this.buttonAt(point);
    if (button === 'plus') this.ZoomIn();
    if (button === 'minus') this.ZoomOut();
    return button !== null;
  }

  MouseMove(point) {
    const button = this.buttonAt(point);
    this.Hover = { plus: button === 'plus', minus: button === 'minus' };
  }

  ZoomIn() {
    if (this.Slot >= zoomSteps.length - 1) return false;
    this.Slot++;
    this.goToSlot(true);
    return true;
  }

  ZoomOut() {
    if (this.Slot <= 0) return false;
    this.Slot--;
    this.goToSlot(true);
    return true;
  }

  ZoomReset(showText = false) {
    this.Slot = resetStep;
    this.goToSlot(showText);
  }

  /** Snaps the current step to the one nearest the zoom, without moving the zoom. */
  UpdateSlot(zoom) {
    this.Slot = nearestZoomStep(zoom);
  }

  goToSlot(showText) {
    this.host.closeOptions?.();
    this.zoomTween?.stop();
    const target = zoomSteps[this.Slot];
    const view = { zoom: this.ui.ZoomLevel };
    this.zoomTween = this.tweens.tween(view).to({ zoom: target }, stepMs).easing(Easing.Exponential.InOut)
      .onUpdate(() => this.host.setZoom(view.zoom))
      .start();
    if (showText) this.showReadout(target);
  }

  showReadout(zoom) {
    this.readoutTween?.stop();
    this.Readout = { text: `x ${Math.round(zoom * 100) / 100}`, alpha: 1 };
    this.readoutTween = this.tweens.tween(this.Readout).to({ alpha: 0 }, readoutFadeMs).delay(readoutHoldMs).start();
  }

  Draw(context) {
    const u = this.ui.Unit;
    const colour = this.ui.Palette[16];
    context.save();
    context.strokeStyle = colour;
    context.lineWidth = Math.max(1, u);
    const arm = (hovered) => 6 * u * (hovered ? 1.2 : 1);
    context.beginPath();
    const p = this.Plus;
    const a = arm(this.Hover.plus);
    context.moveTo(p.x - a, p.y); context.lineTo(p.x + a, p.y);
    context.moveTo(p.x, p.y - a); context.lineTo(p.x, p.y + a);
    const m = this.Minus;
    const b = arm(this.Hover.minus);
    context.moveTo(m.x - b, m.y); context.lineTo(m.x + b, m.y);
    context.stroke();
    context.strokeStyle = this.ui.Palette[1];
    context.beginPath();
    context.moveTo(50 * u, p.y - 8 * u); context.lineTo(50 * u, p.y + 8 * u);
    context.stroke();
    if (this.Readout.alpha > 0) {
      context.globalAlpha = this.Readout.alpha;
      context.fillStyle = colour;
      context.font = this.ui.Metrics?.TxtMid ?? `400 ${Math.round(10 * u)}px Dosis`;
      context.textAlign = 'center';
      context.fillText(this.Readout.text, 50 * u, this.ui.Height - 50 * u);
    }
    context.restore();
  }
}
