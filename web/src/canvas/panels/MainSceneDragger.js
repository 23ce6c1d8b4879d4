// Panning the stage: a drag moves the destination offset; every frame the offset eases a quarter
// of the way there. Offsets are in units (a fifteenth of a grid cell), as the document's view.
import { Easing } from '../tween.js';
import { cellUnits } from '../render/screenMetrics.js';

const scrollSpeed = 1.5;
const easingShare = 0.25;

export class MainSceneDragger {
  constructor({ ui, tweens, host }) {
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.DragOffset = { x: 0, y: 0 };
    this.Destination = { x: 0, y: 0 };
    this.Dragging = false;
    this.last = null;
    this.jumpTween = null;
  }

  MouseDown(point) {
    this.StopAllTweens();
    this.Dragging = true;
    this.last = point;
  }

  MouseMove(point) {
    if (!this.Dragging) return;
    const scale = scrollSpeed / (this.ui.Unit * this.ui.ZoomLevel);
    this.Destination.x += (point[0] - this.last[0]) * scale;
    this.Destination.y += (point[1] - this.last[1]) * scale;
    this.last = point;
  }

  MouseUp() {
    this.Dragging = false;
    this.last = null;
  }

  /** Sets offset and destination at once (a view applied from outside). */
  SetOffset(x, y) {
    this.StopAllTweens();
    this.DragOffset = { x, y };
    this.Destination = { x, y };
  }

  /** Eases towards the destination; true while still travelling. */
  Update() {
    if (this.jumpTween?.running) return true;
    const o = this.DragOffset;
    const d = this.Destination;
    if (Math.round(o.x) === Math.round(d.x) && Math.round(o.y) === Math.round(d.y)) return false;
    o.x += (d.x - o.x) * easingShare;
    o.y += (d.y - o.y) * easingShare;
    this.host.setDrag({ x: o.x, y: o.y });
    return true;
  }

  /** Tweens the view so grid point lands at the window fraction [fx, fy]. */
  Jump([gx, gy], [fx, fy], ms = 400) {
    this.StopAllTweens();
    this.host.closeTooltip?.();
    const scale = this.ui.ZoomLevel * this.ui.Unit;
    const target = {
      x: (fx * this.ui.Width - this.ui.Width / 2) / scale - gx * cellUnits,
      y: (fy * this.ui.Height - this.ui.Height / 2) / scale - gy * cellUnits,
    };
    this.Destination = { ...target };
    this.jumpTween = this.tweens.tween(this.DragOffset).to(target, ms).easing(Easing.Exponential.InOut)
      .onUpdate(() => this.host.setDrag({ x: this.DragOffset.x, y: this.DragOffset.y }))
      .start();
  }

  StopAllTweens() {
    this.jumpTween?.stop();
    this.jumpTween = null;
  }

  Draw(context) {
    if (!this.Dragging) return;
    const u = this.ui.Unit;
    const cx = this.ui.Width / 2;
    const cy = this.ui.Height / 2;
    context.save();
    context.strokeStyle = this.ui.Palette[16];
    context.globalAlpha = 0.5;
    context.lineWidth = Math.max(1, u / 2);
    context.beginPath();
    context.moveTo(cx - 4 * u, cy); context.lineTo(cx + 4 * u, cy);
    context.moveTo(cx, cy - 4 * u); context.lineTo(cx, cy + 4 * u);
    context.stroke();
    context.restore();
  }
}
