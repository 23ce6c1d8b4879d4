// The labels on the stage: drawn over the blocks, hit by their boxes, dragged in half cells, and
// edited in a text field laid over the label's text (id "labelEdit").
import { gridToDevice } from '../render/screenMetrics.js';
import { labelTextLimit } from '../../app/scene/labels.js';
import { traceDiamond } from './menuPictures.js';

const moveSlopPixels = 8;
const editorFontPx = 16;

export function labelFontPx(scaledUnit) { return Math.max(1, Math.round(12 * scaledUnit)); }

/*
 * host: metrics() (the renderer's screen metrics, device pixels), cssToGrid(x, y), palette() (28
 * colours), measure(text, font) -> device pixel width, document, canvas (the input canvas, for
 * the drag's pointer events), scene, labels (the Labels operations), redraw(), selectedBlocks()
 * -> ids, clearSelection(), trash (the trash can: MouseMove(point, dragging), MouseUp()).
 */
export class LabelLayer {
  constructor(host) {
    this.host = host;
    this.drag = null;
    this.editor = null;
  }

  font(m) { return `400 ${labelFontPx(m.scaledUnit)}px Dosis`; }

  /** Boxes in device pixels: [{id, x, y, w, h, textX}], in drawing order. */
  boxes() {
    const m = this.host.metrics();
    const su = m.scaledUnit;
    const h = Math.max(12 * su * 1.6, 24 * m.pixelRatio);
    const font = this.font(m);
    return this.host.scene.labels.map((l) => {
      const [ax, ay] = gridToDevice(m, l.x, l.y);
      const textX = ax + 8 * su;
      const w = this.host.measure(l.text.toUpperCase(), font);
      return { id: l.id, ax, ay, x: ax - 8 * su, y: ay - h / 2, w: textX + w + 4 * su - (ax - 8 * su), h, textX };
    });
  }

  /** The label under a device point, the last drawn first. */
  labelAt(x, y) {
    const boxes = this.boxes();
    for (let i = boxes.length - 1; i >= 0; i -= 1) {
      const b = boxes[i];
      if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return b.id;
    }
    return null;
  }

  draw(ctx) {
    const m = this.host.metrics();
    const palette = this.host.palette();
    const su = m.scaledUnit;
    const boxes = this.boxes();
    const selected = this.host.labels.selected;
    ctx.save();
    ctx.font = this.font(m);
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'left';
    ctx.fillStyle = palette[16];
    ctx.strokeStyle = palette[16];
    for (const b of boxes) {
      const label = this.host.scene.labelById(b.id);
      const half = 3 * su;
      traceDiamond(ctx, b.ax, b.ay, half);
      ctx.fill();
      if (this.editor?.id !== b.id) ctx.fillText(label.text.toUpperCase(), b.textX, b.ay);
      if (selected.has(b.id)) {
        ctx.save();
        ctx.setLineDash([4 * m.pixelRatio, 4 * m.pixelRatio]);
        ctx.lineWidth = m.pixelRatio;
        ctx.strokeRect(b.x, b.y, b.w, b.h);
        ctx.restore();
      }
    }
    ctx.restore();
  }

  // --- drag -----------------------------------------------------------------------------------

  /** A press on a label (CSS pixel event); true when it was one. */
  press(e) {
    const r = this.host.metrics().pixelRatio;
    const id = this.labelAt(e.x * r, e.y * r);
    if (id === null) return false;
    this.startDrag(id, e, false);
    return true;
  }

  /**
   * A label follows the pointer; `fresh` (just made) moves at once and opens its editor on release.
   * When the pressed label is part of a larger selection, the selected blocks and labels move
   * with it by whole cells.
   */
  startDrag(id, e, fresh) {
    this.commitEditor();
    const { scene, labels } = this.host;
    const label = scene.labelById(id);
    const [gx, gy] = this.host.cssToGrid(e.x, e.y);
    const blockIds = labels.selected.has(id) ? this.host.selectedBlocks() : [];
    const labelIds = labels.selected.has(id) ? [...labels.selected] : [id];
    const group = blockIds.length + labelIds.length > 1;
    this.drag = {
      id, pointer: e.pointerId, grab: [gx - label.x, gy - label.y], moved: fresh || !!e.shiftKey, fresh, group,
      wasSelected: labels.selected.has(id), down: [e.x, e.y],
      blockFrom: blockIds.map((b) => scene.blockById(b) && { id: b, x: scene.blockById(b).x, y: scene.blockById(b).y }).filter(Boolean),
      labelFrom: labelIds.map((l) => ({ id: l, x: scene.labelById(l).x, y: scene.labelById(l).y })),
    };
    const canvas = this.host.canvas;
    const rectOf = () => canvas.getBoundingClientRect();
    const point = (ev) => ({ pointerId: ev.pointerId, x: ev.clientX - rectOf().left, y: ev.clientY - rectOf().top, shiftKey: ev.shiftKey });
    const move = (ev) => this.moveDrag(point(ev));
    const up = (ev) => {
      if (ev.pointerId !== this.drag?.pointer) return;
      canvas.removeEventListener('pointermove', move);
      canvas.removeEventListener('pointerup', up);
      canvas.removeEventListener('pointercancel', up);
      this.release(ev.type === 'pointercancel');
    };
    canvas.addEventListener('pointermove', move);
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
  }

  moveDrag(e) {
    const d = this.drag;
    if (!d || e.pointerId !== d.pointer) return;
    if (!d.moved && Math.hypot(e.x - d.down[0], e.y - d.down[1]) <= moveSlopPixels) return;
    d.moved = true;
    const scene = this.host.scene;
    const ratio = this.host.metrics().pixelRatio;
    this.host.trash?.MouseMove([e.x * ratio, e.y * ratio], true);
    const [gx, gy] = this.host.cssToGrid(e.x, e.y);
    if (!d.group) {
      scene.moveLabel(d.id, Math.round(2 * (gx - d.grab[0])) / 2, Math.round(2 * (gy - d.grab[1])) / 2);
    } else {
      const from = d.labelFrom.find((l) => l.id === d.id);
      const dx = Math.round(gx - d.grab[0] - from.x);
      const dy = Math.round(gy - d.grab[1] - from.y);
      for (const b of d.blockFrom) scene.moveBlock(b.id, b.x + dx, b.y + dy);
      for (const l of d.labelFrom) scene.moveLabel(l.id, l.x + dx, l.y + dy);
    }
    this.host.redraw();
  }

  release(cancelled = false) {
    const d = this.drag;
    this.drag = null;
    if (!d) return;
    const { scene, labels } = this.host;
    const overTrash = !!this.host.trash?.MouseUp() && d.moved && !cancelled;
    if (overTrash) {
      scene.deleteWithUndo(d.blockFrom.map((b) => b.id), d.blockFrom, d.labelFrom.map((l) => l.id), d.labelFrom);
      for (const l of d.labelFrom) labels.selected.delete(l.id);
    } else if (d.moved && !d.fresh) {
      scene.recordMoves(d.blockFrom, d.labelFrom);
    } else if (!cancelled && (d.fresh || !d.moved)) {
      if (d.group || d.wasSelected) this.host.clearSelection();
      this.openEditor(d.id);
    }
    this.host.redraw();
  }

  // --- editor ---------------------------------------------------------------------------------

  /** Opens the text field over a label's text. */
  openEditor(id) {
    this.commitEditor();
    const box = this.boxes().find((b) => b.id === id);
    const label = this.host.scene.labelById(id);
    if (!box || !label) return;
    const m = this.host.metrics();
    const ratio = m.pixelRatio;
    const doc = this.host.document;
    const input = doc.createElement('input');
    input.id = 'labelEdit';
    input.type = 'text';
    input.maxLength = labelTextLimit;
    input.spellcheck = false;
    input.autocomplete = 'off';
    input.value = label.text;
    // The field is laid out at 16 CSS pixels and scaled down to the label's size, so the browser
    // never zooms into a small field.
    const size = labelFontPx(m.scaledUnit) / ratio;
    const scale = size < editorFontPx ? size / editorFontPx : 1;
    const fontPx = scale < 1 ? editorFontPx : size;
    const width = Math.max(140, (box.w + 80 * m.scaledUnit) / ratio);
    const height = box.h / ratio;
    Object.assign(input.style, {
      position: 'fixed', left: `${box.textX / ratio}px`, top: `${box.y / ratio}px`,
      width: `${width / scale}px`, height: `${height / scale}px`, transform: scale < 1 ? `scale(${scale})` : '',
      transformOrigin: '0 0', font: `400 ${fontPx}px Dosis, Arial, Helvetica, sans-serif`, color: this.host.palette()[16],
      background: 'transparent', border: 'none', outline: 'none', padding: '0', margin: '0', textTransform: 'uppercase', zIndex: '5',
    });
    input.addEventListener('keydown', (event) => {
      // The field's keys never reach the page's shortcuts or the computer keyboard.
      event.stopPropagation();
      if (event.key === 'Enter') this.commitEditor();
      else if (event.key === 'Escape') this.closeEditor(false);
    });
    input.addEventListener('keyup', (event) => event.stopPropagation());
    input.addEventListener('blur', () => this.commitEditor());
    input.addEventListener('pointerdown', (event) => event.stopPropagation());
    doc.body.appendChild(input);
    this.editor = { id, input };
    input.focus();
    input.select();
    this.host.redraw();
  }

  commitEditor() { this.closeEditor(true); }

  closeEditor(commit) {
    const editor = this.editor;
    if (!editor) return;
    this.editor = null;
    if (commit) this.host.labels.commitText(editor.id, editor.input.value);
    editor.input.remove();
    const win = this.host.document.defaultView;
    if (win && (win.scrollX || win.scrollY)) win.scrollTo(0, 0);
    this.host.redraw();
  }
}
