// The record buttons of recorder blocks: a small panel standing above each block with a diamond
// button at its top. A press in the 3 by 3 grid-unit square above the block starts or stops the
// block's recording.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';

const overlay = blockById.get('source.recorder').geometry.overlays.find((o) => o.name === 'recordButton');
// The pressable square in grid units from the block's position.
const square = { left: -1.5, right: 1.5, top: -4.5, bottom: -1.5 };

export class RecorderPanel {
  /**
   * host: ui (CanvasUiState), recorders() (ids of the recorder blocks shown), blockScreen(id)
   * ([x, y] device pixels or null), isRecording(id), toggle(id), redraw().
   */
  constructor({ ui, ...host }) {
    this.Name = 'RecorderPanel';
    this.ui = ui;
    this.host = host;
    this.Open = false;
    this.hoverId = null;
  }

  Init(scene) { if (scene?.state) this.ui = scene.state; }
  Resize() {}
  Update() { return false; }

  get grid() { return this.ui.GridSize * this.ui.ZoomLevel; }

  /** The recorder whose button square holds the point, or null. */
  buttonAt([x, y]) {
    const g = this.grid;
    for (const id of this.host.recorders()) {
      const at = this.host.blockScreen(id);
      if (!at) continue;
      const dx = (x - at[0]) / g;
      const dy = (y - at[1]) / g;
      if (dx >= square.left && dx <= square.right && dy >= square.top && dy <= square.bottom) return id;
    }
    return null;
  }

  MouseDown(point) {
    const id = this.buttonAt(point);
    if (id === null) return false;
    this.host.toggle(id);
    return true;
  }

  MouseMove(point) {
    const id = this.buttonAt(point);
    if (id === this.hoverId) return;
    this.hoverId = id;
    this.host.redraw?.();
  }

  MouseUp() { return false; }

  // Drawn from the catalogue's overlay shapes: the recording state in the text colour, the larger
  // diamond under the pointer, the idle pair of red palette colours otherwise.
  Draw(context) {
    const g = this.grid;
    if (!overlay || !(g > 0)) return;
    for (const id of this.host.recorders()) {
      const at = this.host.blockScreen(id);
      if (!at) continue;
      const state = this.host.isRecording(id) ? 'recording' : id === this.hoverId ? 'hover' : 'idle';
      context.save();
      for (const layer of overlay.states[state]) {
        context.globalAlpha = layer.alpha ?? 1;
        context.fillStyle = this.ui.Palette[layer.palette] ?? '#000';
        context.beginPath();
        layer.points.forEach(([px, py], i) => {
          const sx = at[0] + px * g;
          const sy = at[1] + py * g;
          if (i === 0) context.moveTo(sx, sy);
          else context.lineTo(sx, sy);
        });
        context.closePath();
        context.fill();
      }
      context.restore();
    }
  }
}
