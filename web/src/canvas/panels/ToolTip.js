// The block tooltip: the name of the block the pointer rests on, fading in after a short rest and
// out when the pointer leaves the block.
import { cellUnits } from '../render/screenMetrics.js';

const restMs = 550;
const fadeInMs = 600;
const fadeOutMs = 200;

export class ToolTip {
  constructor({ ui, tweens }) {
    this.ui = ui;
    this.tweens = tweens;
    this.Name = '';
    this.Position = { x: 0, y: 0 };
    this.Open = false;
    this.Alpha = 0;
    this.tween = null;
    this.target = 0;
  }

  /** The pointer rests on a block {name, x, y} (grid position), or on none (null). */
  Hover(block) {
    if (block) {
      this.Name = block.name;
      this.Position = { x: block.x, y: block.y };
      this.Open = true;
      if (this.target !== 1) this.AlphaTo(1, fadeInMs, this.Alpha === 0 ? restMs : 0);
    } else if (this.Open) {
      this.Open = false;
      this.AlphaTo(0, fadeOutMs);
    }
  }

  AlphaTo(target, ms, delay = 0) {
    this.StopTween();
    this.target = target;
    this.tween = this.tweens.tween(this).to({ Alpha: target }, ms).delay(delay).start();
  }

  /** Closes at once (a press anywhere). */
  Close() {
    this.StopTween();
    this.Open = false;
    this.target = 0;
    this.Alpha = 0;
  }

  StopTween() {
    this.tween?.stop();
    this.tween = null;
  }

  Draw(context) {
    if (this.Alpha <= 0 || !this.Name) return;
    const u = this.ui.Unit;
    const grid = cellUnits * u * this.ui.ZoomLevel;
    const offset = this.ui.ScaledDragOffset ?? { x: 0, y: 0 };
    const x = this.ui.Width / 2 + offset.x + this.Position.x * grid + grid;
    const y = this.ui.Height / 2 + offset.y + this.Position.y * grid - grid;
    const text = this.Name.toUpperCase();
    context.save();
    context.font = this.ui.Metrics?.TxtMid ?? `400 ${Math.round(10 * u)}px Dosis`;
    const width = context.measureText(text).width + 40 * u;
    const height = 20 * u;
    const cut = 6 * u;
    context.globalAlpha = 0.9 * this.Alpha;
    context.fillStyle = this.ui.Palette[2];
    context.beginPath();
    context.moveTo(x, y - height);
    context.lineTo(x + width, y - height);
    context.lineTo(x + width, y);
    context.lineTo(x + cut, y);
    context.lineTo(x, y - cut);
    context.closePath();
    context.fill();
    context.globalAlpha = this.Alpha;
    context.fillStyle = this.ui.Palette[16];
    context.textBaseline = 'middle';
    context.fillText(text, x + 30 * u - 10 * u, y - height / 2);
    context.restore();
  }
}
