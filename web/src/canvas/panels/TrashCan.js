// The trash can in the bottom right corner: a block dragged over it and released is deleted.

const cornerSize = 60; // units
const centreInset = 30; // units

export class TrashCan {
  constructor({ ui }) {
    this.ui = ui;
    this.Hover = false;
  }

  contains([x, y]) {
    const edge = cornerSize * this.ui.Unit;
    return x >= this.ui.Width - edge && y >= this.ui.Height - edge;
  }

  /** Hover follows the pointer only while a block is dragged. */
  MouseMove(point, draggingBlock = true) {
    this.Hover = draggingBlock && this.contains(point);
  }

  /** True when a dragged block was released over the can (the caller deletes it with undo). */
  MouseUp() {
    const hit = this.Hover;
    this.Hover = false;
    return hit;
  }

  Draw(context) {
    const u = this.ui.Unit * (this.Hover ? 1.2 : 1);
    const cx = this.ui.Width - centreInset * this.ui.Unit;
    const cy = this.ui.Height - centreInset * this.ui.Unit;
    context.save();
    context.strokeStyle = this.ui.Palette[16];
    context.lineWidth = Math.max(1, this.ui.Unit);
    context.beginPath();
    context.moveTo(cx - 8 * u, cy - 7 * u); context.lineTo(cx + 8 * u, cy - 7 * u);
    context.moveTo(cx - 3 * u, cy - 9 * u); context.lineTo(cx + 3 * u, cy - 9 * u);
    context.moveTo(cx - 6 * u, cy - 7 * u);
    context.lineTo(cx - 5 * u, cy + 9 * u);
    context.lineTo(cx + 5 * u, cy + 9 * u);
    context.lineTo(cx + 6 * u, cy - 7 * u);
    context.moveTo(cx - 2.5 * u, cy - 1.5 * u); context.lineTo(cx + 2.5 * u, cy + 4.5 * u);
    context.moveTo(cx + 2.5 * u, cy - 1.5 * u); context.lineTo(cx - 2.5 * u, cy + 4.5 * u);
    context.stroke();
    context.restore();
  }
}
