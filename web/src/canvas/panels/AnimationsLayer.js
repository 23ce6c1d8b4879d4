// The loading sign over blocks whose sample is still loading: a small dark bubble with a turning
// square.
import { cellUnits } from '../render/screenMetrics.js';

const loopSteps = 60;
// Dark bubble, light sign: readable on every palette.
const bubbleColour = 'rgb(0,0,0)';
const signColour = 'rgb(255,255,255)';

export class AnimationsLayer {
  constructor({ ui }) {
    this.ui = ui;
    this.ActiveBlocks = [];
    this.Loop = 0;
  }

  get Spinning() {
    return this.ActiveBlocks.length > 0;
  }

  AddToList(block) {
    if (!this.ActiveBlocks.includes(block)) this.ActiveBlocks.push(block);
  }

  RemoveFromList(block) {
    const at = this.ActiveBlocks.indexOf(block);
    if (at >= 0) this.ActiveBlocks.splice(at, 1);
  }

  /** Advances the sign one step per frame while something spins; true while spinning. */
  Update() {
    if (!this.Spinning) return false;
    this.Loop = (this.Loop + 1) % loopSteps;
    return true;
  }

  /** The loading sign (size in units): 0.5 grid units left of and 1.5 above (x, y) unless centred. */
  DrawSprite(context, name, x, y, size, centred = false) {
    if (name !== 'loading') return;
    const u = this.ui.ScaledUnit ?? this.ui.Unit;
    const grid = cellUnits * u;
    const cx = centred ? x : x - 0.5 * grid;
    const cy = centred ? y : y - 1.5 * grid;
    const r = 0.75 * size * u;
    const angle = (Math.PI * 2 * this.Loop) / loopSteps + Math.PI / 4;
    context.save();
    context.beginPath();
    for (let k = 0; k < 4; k++) {
      const a = angle + (k * Math.PI) / 2;
      const px = cx + r * Math.cos(a);
      const py = cy + r * Math.sin(a);
      if (k === 0) context.moveTo(px, py);
      else context.lineTo(px, py);
    }
    context.closePath();
    context.fillStyle = signColour;
    context.fill();
    context.restore();
  }

  /** blockScreen(block) gives a block's device pixel position. */
  Draw(context, blockScreen) {
    if (!blockScreen) return;
    const u = this.ui.ScaledUnit ?? this.ui.Unit;
    const grid = cellUnits * u;
    for (const block of this.ActiveBlocks) {
      const at = blockScreen(block);
      if (!at) continue;
      context.save();
      context.fillStyle = bubbleColour;
      context.globalAlpha = 0.7;
      context.beginPath();
      context.arc(at[0] - 0.5 * grid, at[1] - 1.5 * grid, 8 * u, 0, Math.PI * 2);
      context.fill();
      context.restore();
      this.DrawSprite(context, 'loading', at[0], at[1], 6);
    }
  }
}
