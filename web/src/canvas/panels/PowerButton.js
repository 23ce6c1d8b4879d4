// The power button at the bottom centre: two segments (off, on) in the standalone, three in a
// plug-in (off, on, synced to the host transport), with its label and the host hint.
import { TextColourOn } from '../shapes/palettes.js';

export const powerModes = Object.freeze({ off: 0, on: 1, host: 2 });
export const hostHintMs = 2500;
export const hostHintText = "USE THE HOST'S PLAY BUTTON";

const hitHeight = 66; // units above the bottom
const barHeight = 60; // units
const topFromBottom = 30 + 21; // units

/** Normalises a reported power mode: 2 stays 2, 0 stays 0, anything else is 1. */
export function normalisePowerMode(mode) {
  if (mode === 2) return 2;
  if (mode === 0) return 0;
  return 1;
}

export class PowerButton {
  /**
   * host: setPowerMode(mode) sends the mode to the native side; setWorldPower(on) sends the
   * WorldPower command. ui: CanvasUiState-like (Unit, Width, Height, Palette, Metrics).
   */
  constructor({ ui, host, hostPower }) {
    this.ui = ui;
    this.host = host;
    this.hostPower = hostPower; // a plug-in: three segments
    this.Mode = 1;
    this.HostPlaying = false;
    this.WorldPowered = true;
    this.Hover = false;
    this.hintUntil = -Infinity;
    this.now = 0;
  }

  segments() { return this.hostPower ? 3 : 2; }

  rect() {
    const u = this.ui.Unit;
    const width = (this.hostPower ? 90 : 60) * u;
    return { x: this.ui.Width / 2 - width / 2, y: this.ui.Height - topFromBottom * u, width, height: barHeight * u };
  }

  /** The segment shown as current: the mode in a plug-in, else whether the world is powered. */
  current() {
    if (this.hostPower) return this.Mode;
    return this.WorldPowered ? 1 : 0;
  }

  /** Off look: mode 0, or mode 2 while the host is stopped. */
  isOff() {
    const segment = this.current();
    return segment === 0 || (segment === 2 && !this.HostPlaying);
  }

  hintShowing(now = this.now) {
    return now < this.hintUntil;
  }

  label(now = this.now) {
    if (this.hintShowing(now)) return hostHintText;
    const segment = this.current();
    if (segment === 0) return 'POWER OFF';
    if (segment === 2) return this.HostPlaying ? 'POWER · HOST PLAYING' : 'SYNCED TO HOST';
    return 'POWER';
  }

  /** The native side reports its mode and the host transport. */
  setHostState(mode, playing) {
    this.Mode = normalisePowerMode(mode);
    this.HostPlaying = !!playing;
    if (this.Mode === 2) this.WorldPowered = this.HostPlaying;
  }

  setWorldPower(on) {
    this.WorldPowered = !!on;
  }

  contains([x, y]) {
    const r = this.rect();
    return x >= r.x && x <= r.x + r.width && y >= this.ui.Height - hitHeight * this.ui.Unit && y <= this.ui.Height;
  }

  MouseMove(point) {
    this.Hover = this.contains(point);
  }

  /** A press on the button (now in ms); true when it took the press. */
  MouseDown(point, now = this.now) {
    if (!this.contains(point)) return false;
    this.now = now;
    if (!this.hostPower) {
      this.WorldPowered = !this.WorldPowered;
      this.host.setWorldPower(this.WorldPowered);
      return true;
    }
    const r = this.rect();
    const segment = Math.min(2, Math.max(0, Math.floor((point[0] - r.x) / (r.width / 3))));
    if (segment === 2 && this.Mode === 2) {
      this.hintUntil = now + hostHintMs;
      return true;
    }
    this.Mode = segment;
    this.host.setPowerMode(segment);
    if (segment === 2) {
      this.WorldPowered = this.HostPlaying;
    } else {
      this.WorldPowered = segment === 1;
      this.host.setWorldPower(this.WorldPowered);
    }
    return true;
  }

  /** True while the hint shows, and once more on the frame it ends (so it is drawn away). */
  Update(now) {
    const wasShowing = this.hintShowing();
    this.now = now;
    return wasShowing || this.hintShowing(now);
  }

  Draw(context) {
    const u = this.ui.Unit;
    const palette = this.ui.Palette;
    const r = this.rect();
    const n = this.segments();
    const segmentWidth = r.width / n;
    const iconY = r.y + 15 * u;
    context.save();
    context.strokeStyle = palette[1];
    context.lineWidth = Math.max(1, u / 2);
    context.beginPath();
    for (let i = 1; i < n; i++) {
      context.moveTo(r.x + i * segmentWidth, r.y + 5 * u);
      context.lineTo(r.x + i * segmentWidth, r.y + 25 * u);
    }
    context.stroke();
    const current = this.current();
    context.fillStyle = this.isOff() ? palette[13] : palette[19];
    const barThickness = (this.Hover ? 3 : 2) * u;
    context.fillRect(r.x + current * segmentWidth + 4 * u, r.y + 30 * u, segmentWidth - 8 * u, barThickness);
    context.strokeStyle = palette[16];
    context.fillStyle = palette[16];
    context.lineWidth = 2;
    const size = 5 * u;
    for (let i = 0; i < n; i++) {
      const cx = r.x + (i + 0.5) * segmentWidth;
      context.beginPath();
      if (i === 0) {
        context.moveTo(cx - size, iconY); context.lineTo(cx + size, iconY);
      } else if (i === 1) {
        context.moveTo(cx, iconY - size); context.lineTo(cx + size, iconY);
        context.lineTo(cx, iconY + size); context.lineTo(cx - size, iconY); context.closePath();
      } else if (this.HostPlaying) {
        context.rect(cx - size * 0.8, iconY - size * 0.8, size * 1.6, size * 1.6);
      } else {
        context.moveTo(cx - size * 0.7, iconY - size); context.lineTo(cx + size, iconY);
        context.lineTo(cx - size * 0.7, iconY + size); context.closePath();
      }
      context.stroke();
    }
    this.drawLabel(context, r);
    context.restore();
  }

  drawLabel(context, r) {
    const u = this.ui.Unit;
    const palette = this.ui.Palette;
    const text = this.label();
    context.font = this.ui.Metrics?.TxtMid ?? `400 ${Math.round(10 * u)}px Dosis`;
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    const y = r.y + 43 * u;
    let colour = palette[16];
    const background = this.hintShowing() ? palette[18] : (this.isOff() ? palette[13] : null);
    if (background) {
      const width = context.measureText(text).width + 12 * u;
      context.fillStyle = background;
      context.fillRect(this.ui.Width / 2 - width / 2, y - 7 * u, width, 14 * u);
      colour = TextColourOn({ colors: palette }, background);
    }
    context.fillStyle = colour;
    context.fillText(text, this.ui.Width / 2, y);
  }
}
