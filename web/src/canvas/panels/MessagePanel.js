// The message line across the window at three quarters of its height: fades in, stays for a few
// seconds (or until confirmed with its cross or button), fades out.
import { Easing } from '../tween.js';

const fadeInMs = 400;
const fadeOutMs = 1000;
const stripUnits = 60;
const lineUnits = 16;

export function defaultMessage() {
  return { string: 'Message Text Missing...', seconds: 3, confirmation: false, buttonText: '', buttonEvent: () => {} };
}

/** Word-wraps text into lines no wider than width by measure(text). */
export function wrapWords(text, width, measure) {
  const lines = [];
  let line = '';
  for (const word of String(text).split(/\s+/).filter(Boolean)) {
    const candidate = line ? `${line} ${word}` : word;
    if (line && measure(candidate) > width) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line) lines.push(line);
  return lines.length ? lines : [''];
}

export class MessagePanel {
  constructor({ ui, tweens }) {
    this.ui = ui;
    this.tweens = tweens;
    this.Message = defaultMessage();
    this.Fade = 0;
    this.Showing = false;
    this.Hover = false;
    this.fadeTween = null;
    this.closeTween = null;
    this.controlBox = null;
  }

  NewMessage(text, options = {}) {
    const message = { ...defaultMessage(), ...options, string: String(text ?? defaultMessage().string) };
    if (message.buttonText) message.confirmation = true;
    this.Message = message;
    this.closeTween?.stop();
    this.closeTween = null;
    if (!this.Showing) {
      this.Showing = true;
      this.fadeTween?.stop();
      this.fadeTween = this.tweens.tween(this).to({ Fade: 1 }, fadeInMs).easing(Easing.Quintic.InOut).start();
    }
    if (!message.confirmation) {
      // A tween of nothing serves as the timer, so the page's clock drives it.
      this.closeTween = this.tweens.tween({}).to({}, 0).delay(message.seconds * 1000)
        .onComplete(() => this.Close()).start();
    }
  }

  Close() {
    if (!this.Showing) return;
    this.Showing = false;
    this.closeTween?.stop();
    this.closeTween = null;
    this.fadeTween?.stop();
    this.fadeTween = this.tweens.tween(this).to({ Fade: 0 }, fadeOutMs).start();
  }

  lines(context) {
    const u = this.ui.Unit;
    context.font = this.ui.Metrics?.TxtMid ?? `400 ${Math.round(10 * u)}px Dosis`;
    return wrapWords(this.Message.string.toUpperCase(), this.ui.Width - 30 * u, (t) => context.measureText(t).width);
  }

  MouseMove([x, y]) {
    const u = this.ui.Unit;
    const centre = this.ui.Height * 0.75;
    this.Hover = this.Fade > 0 && Math.abs(y - centre) <= (stripUnits / 2 + 40) * u;
    this.HoverControl = this.controlAt([x, y]);
  }

  controlAt([x, y]) {
    const box = this.controlBox;
    return !!box && this.Showing && x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height;
  }

  /** A press on the cross closes, on the button runs its event and closes; true when taken. */
  MouseDown(point) {
    if (!this.Showing) return false;
    if (this.controlAt(point)) {
      if (this.Message.buttonText) this.Message.buttonEvent?.();
      this.Close();
    }
    return true;
  }

  Draw(context) {
    if (this.Fade <= 0) return;
    const u = this.ui.Unit;
    const lines = this.lines(context);
    const height = (stripUnits + lineUnits * (lines.length - 1)) * u;
    const centre = this.ui.Height * 0.75;
    const top = centre - height / 2;
    context.save();
    context.fillStyle = this.ui.Palette[2];
    context.globalAlpha = 0.16 * this.Fade;
    context.fillRect(0, top + 5 * u, this.ui.Width, height);
    context.globalAlpha = 0.9 * this.Fade;
    context.fillRect(0, top, this.ui.Width, height);
    context.globalAlpha = this.Fade;
    context.fillStyle = this.ui.Palette[16];
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    lines.forEach((line, i) => {
      context.fillText(line, this.ui.Width / 2, centre + (i - (lines.length - 1) / 2) * lineUnits * u);
    });
    const textWidth = Math.max(...lines.map((l) => context.measureText(l).width));
    this.controlBox = null;
    if (this.Message.confirmation) this.drawControl(context, textWidth, top);
    context.restore();
  }

  drawControl(context, textWidth, top) {
    const u = this.ui.Unit;
    const x = this.ui.Width / 2 + textWidth / 2 + 10 * u;
    if (this.Message.buttonText) {
      const label = this.Message.buttonText.toUpperCase();
      const width = context.measureText(label).width + 20 * u;
      const height = 30 * u;
      const y = top - height;
      this.controlBox = { x, y, width, height };
      context.fillStyle = this.ui.Palette[4];
      context.fillRect(x, y, width, height);
      context.fillStyle = this.ui.Palette[2];
      context.fillText(label, x + width / 2, y + height / 2);
      return;
    }
    const size = 16 * u;
    const y = top - size;
    this.controlBox = { x, y, width: size, height: size };
    context.fillStyle = this.ui.Palette[2];
    context.beginPath();
    context.moveTo(x, top); context.lineTo(x + size, top); context.lineTo(x + size, y);
    context.closePath();
    context.fill();
    context.strokeStyle = this.ui.Palette[16];
    context.lineWidth = Math.max(1, u);
    const c = [x + size * 0.68, top - size * 0.32];
    const r = 3 * u;
    context.beginPath();
    context.moveTo(c[0] - r, c[1] - r); context.lineTo(c[0] + r, c[1] + r);
    context.moveTo(c[0] + r, c[1] - r); context.lineTo(c[0] - r, c[1] + r);
    context.stroke();
  }
}
