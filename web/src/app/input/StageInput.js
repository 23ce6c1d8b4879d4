// Direct manipulation of the stage as a small state machine per pointer. The primary pointer
// has a role (ui, block, stage, box, select, placing, gone); further fingers are secondary
// touches (pinch, slider, their own block drag). Events come in normalised: {pointerId,
// pointerType, button, x, y (CSS pixels of the canvas), shiftKey, altKey, now}.
//
// host (the page's glue to scene, renderer and MainScene):
//   pixelRatio(), metrics(), hitTest(x, y, skip?), cssToGrid(x, y), typeOf(id), position(id),
//   isStageType(type), stageOpen(), allIds(), selection() -> ids, select(ids), toFront(id),
//   setMarks(marks), press(id, on), moveBlock(id, x, y), copyBlock(id, x, y) -> id,
//   duplicate(ids) -> Map, addUndo(entry), recordMoves(starts Map), deleteWithUndo(ids, starts),
//   enterStage(stageId, ids), openStage(id), setView(view), snapZoom(),
//   ui: {pointerDown(p, id), pointerMove(p, down, id, moved), pointerUp(p, moved), uiAt(p),
//        endStageDrag(), sliderIndexAt?(p), setSlider?(i, p),
//        wavePinchStart?(p, q) -> bool, wavePinchMove?(p, q), wavePinchEnd?()}
//   optional hooks for other layers: earlyPress(e) (credit line, stage button, stage frame),
//   labelPress(e), padsPress(e), padsMove(e), padsRelease(e).
import { pinchView, startPinch } from './viewMaths.js';

export const clickMs = 140; // the options panel opens on a release this soon
export const doubleClickMs = 450;
export const longPressMs = 450;
export const clickSlopPixels = 8;

export class StageInput {
  constructor(host, { timers = globalThis } = {}) {
    this.host = host;
    this.timers = timers;
    this.primary = null; // {id, role, type, down: [x, y], downTime}
    this.ignoreNextRelease = false;
    this.drag = null;
    this.box = null;
    this.placing = null;
    this.touches = new Map();
    this.secondaries = new Map(); // pointerId -> {role, ...}
    this.pinch = null;
    this.lastStageClick = null;
    this.longPress = null;
    this.lastPointerType = 'mouse';
    this.lastGrid = [0, 0];
  }

  device(e) {
    const r = this.host.pixelRatio();
    return [e.x * r, e.y * r];
  }

  // ---- press ---------------------------------------------------------------------------------

  down(e) {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    if (!this.primary && this.host.earlyPress?.(e)) {
      this.primary = { id: e.pointerId, role: 'gone' };
      return;
    }
    if (!this.placing && this.host.padsPress?.(e)) return;
    if (!this.primary && !this.placing && this.host.labelPress?.(e)) {
      this.primary = { id: e.pointerId, role: 'label' };
      return;
    }
    if (e.pointerType === 'touch') this.touches.set(e.pointerId, [e.x, e.y]);
    if (this.primary) {
      if (e.pointerId !== this.primary.id && e.pointerType === 'touch') this.secondaryDown(e);
      return;
    }
    this.primary = { id: e.pointerId, role: 'none', type: e.pointerType, down: [e.x, e.y], downTime: e.now };
    this.lastPointerType = e.pointerType;
    this.lastGrid = this.host.cssToGrid(e.x, e.y);

    if (this.placing) {
      if (e.pointerType === 'mouse' && !this.placing.touch) {
        this.endPlacing();
        this.ignoreNextRelease = true;
        this.primary.role = 'gone';
        return;
      }
      if (e.pointerType === 'touch') {
        this.placing.grabbed = true;
        this.placing.from = this.cellAt(e);
        this.primary.role = 'placing';
        return;
      }
    }
    const point = this.device(e);
    const hit = this.host.hitTest(e.x, e.y);
    if (e.shiftKey && !this.host.ui.uiAt(point)) {
      if (hit != null) {
        const selection = this.host.selection();
        if (selection.includes(hit)) {
          this.host.select(selection.filter((id) => id !== hit));
          this.primary.role = 'select';
        } else {
          this.host.select([...selection, hit]);
          this.startDrag(e, hit, true);
        }
      } else {
        this.primary.role = 'box';
        this.box = { x0: e.x, y0: e.y, x1: e.x, y1: e.y, add: true };
        this.showBox();
      }
      return;
    }
    if (this.host.ui.pointerDown(point, hit)) {
      this.primary.role = 'ui';
      return;
    }
    if (hit != null) {
      const selection = this.host.selection();
      const group = selection.includes(hit) && selection.length > 1;
      if (!selection.includes(hit)) this.host.select([hit]);
      this.startDrag(e, hit, group);
      return;
    }
    this.primary.role = 'stage';
    if (e.pointerType === 'touch') this.armLongPress(e);
  }

  startDrag(e, id, group) {
    const [px, py] = this.host.cssToGrid(e.x, e.y);
    const at = this.host.position(id);
    const ids = group ? this.host.selection() : [id];
    this.primary.role = 'block';
    this.drag = { id, ids, grab: [px - at.x, py - at.y], moved: false, fresh: false, starts: this.startsOf(ids) };
    this.host.setMarks({ pressedId: id });
    this.host.toFront(id);
    this.host.press(id, true);
  }

  startsOf(ids) {
    return new Map(ids.map((id) => [id, { ...this.host.position(id) }]));
  }

  armLongPress(e) {
    this.cancelLongPress();
    const pointerId = e.pointerId;
    const down = [e.x, e.y];
    this.longPress = this.timers.setTimeout(() => {
      this.longPress = null;
      if (this.primary?.id !== pointerId || this.primary.role !== 'stage' || this.pinch) return;
      this.host.ui.endStageDrag();
      this.primary.role = 'box';
      this.box = { x0: down[0], y0: down[1], x1: down[0], y1: down[1], add: false };
      this.showBox();
    }, longPressMs);
  }

  cancelLongPress() {
    if (this.longPress != null) this.timers.clearTimeout(this.longPress);
    this.longPress = null;
  }

  // ---- move ----------------------------------------------------------------------------------

  move(e) {
    if (this.host.padsMove?.(e)) return;
    if (e.pointerType === 'touch' && this.touches.has(e.pointerId)) this.touches.set(e.pointerId, [e.x, e.y]);
    if (this.pinch && (e.pointerId === this.pinch.a || e.pointerId === this.pinch.b)) {
      this.movePinch();
      return;
    }
    const secondary = this.secondaries.get(e.pointerId);
    if (secondary) {
      this.secondaryMove(e, secondary);
      return;
    }
    const primary = this.primary;
    if (primary && primary.id !== e.pointerId) return;
    if (primary?.role === 'gone' || primary?.role === 'label') return;
    if (this.placing && (!this.placing.touch || this.placing.grabbed)) {
      this.movePlacing(e);
      return;
    }
    if (!primary) {
      this.host.ui.pointerMove(this.device(e), false, this.host.hitTest(e.x, e.y), false);
      return;
    }
    if (this.longPress != null && Math.hypot(e.x - primary.down[0], e.y - primary.down[1]) > clickSlopPixels) {
      this.cancelLongPress();
    }
    if (primary.role === 'box') {
      this.box.x1 = e.x;
      this.box.y1 = e.y;
      this.showBox();
      return;
    }
    let movedNow = false;
    if (primary.role === 'block') {
      if (e.altKey && !this.drag.moved && !this.drag.copied) this.copyDrag(e);
      movedNow = this.dragTo(e);
    }
    const skip = this.drag ? (id) => this.drag.ids.includes(id) : undefined;
    this.host.ui.pointerMove(this.device(e), true, this.host.hitTest(e.x, e.y, skip), movedNow);
  }

  copyDrag(e) {
    const drag = this.drag;
    drag.copied = true;
    this.host.press(drag.id, false);
    let copyIds;
    let pressedCopy;
    if (drag.ids.length > 1) {
      const map = this.host.duplicate(drag.ids);
      copyIds = drag.ids.map((id) => map.get(id)).filter((id) => id != null);
      pressedCopy = map.get(drag.id);
    } else {
      const [gx, gy] = this.host.cssToGrid(e.x, e.y);
      pressedCopy = this.host.copyBlock(drag.id, Math.round(gx), Math.round(gy));
      copyIds = [pressedCopy];
      const at = this.host.position(pressedCopy);
      drag.grab = [gx - at.x, gy - at.y];
    }
    this.host.addUndo({ kind: 'add', ids: copyIds });
    this.host.select(copyIds);
    drag.id = pressedCopy;
    drag.ids = copyIds;
    drag.fresh = true;
    drag.starts = this.startsOf(copyIds);
    this.host.setMarks({ pressedId: pressedCopy });
    this.host.toFront(pressedCopy);
    this.host.press(pressedCopy, true);
  }

  /** Moves the dragged blocks by whole cells; true when they moved. */
  dragTo(e) {
    const drag = this.drag;
    const [gx, gy] = this.host.cssToGrid(e.x, e.y);
    const at = this.host.position(drag.id);
    if (!at) return false;
    const tx = Math.round(gx - drag.grab[0]);
    const ty = Math.round(gy - drag.grab[1]);
    if (tx === at.x && ty === at.y) return false;
    const dx = tx - at.x;
    const dy = ty - at.y;
    for (const id of drag.ids) {
      const p = this.host.position(id);
      if (p) this.host.moveBlock(id, p.x + dx, p.y + dy);
    }
    drag.moved = true;
    this.updateDropTarget(e);
    return true;
  }

  updateDropTarget(e) {
    const drag = this.drag;
    let target = null;
    const mayEnter = !this.host.stageOpen() && drag.ids.every((id) => !this.host.isStageType(this.host.typeOf(id)));
    if (mayEnter) {
      const hit = this.host.hitTest(e.x, e.y, (id) => drag.ids.includes(id));
      if (hit != null && this.host.isStageType(this.host.typeOf(hit))) target = hit;
    }
    drag.dropTarget = target;
    this.host.setMarks({ dropTargetId: target });
  }

  cellAt(e) {
    const [gx, gy] = this.host.cssToGrid(e.x, e.y);
    return [Math.round(gx), Math.round(gy)];
  }

  movePlacing(e) {
    const cell = this.cellAt(e);
    const from = this.placing.from ?? this.placing.at;
    const dx = cell[0] - from[0];
    const dy = cell[1] - from[1];
    if (dx === 0 && dy === 0) return;
    for (const id of this.placing.ids) {
      const p = this.host.position(id);
      if (p) this.host.moveBlock(id, p.x + dx, p.y + dy);
    }
    this.placing.from = cell;
    this.placing.at = cell;
  }

  showBox() {
    this.host.setMarks({ selectionBox: this.box ? this.boxDevice() : null });
  }

  boxDevice() {
    const r = this.host.pixelRatio();
    const b = this.box;
    return { x0: b.x0 * r, y0: b.y0 * r, x1: b.x1 * r, y1: b.y1 * r };
  }

  // ---- release -------------------------------------------------------------------------------

  /** Ends what a finger that is not the primary pointer did; true when it was such a finger. */
  endTouch(pointerId) {
    this.touches.delete(pointerId);
    if (this.pinch && (pointerId === this.pinch.a || pointerId === this.pinch.b)) {
      this.endPinch(pointerId);
      return true;
    }
    const secondary = this.secondaries.get(pointerId);
    if (!secondary) return false;
    this.secondaryUp(pointerId, secondary);
    return true;
  }

  up(e) {
    if (this.host.padsRelease?.(e)) return;
    if (this.endTouch(e.pointerId)) return;
    const primary = this.primary;
    if (!primary || primary.id !== e.pointerId) return;
    this.primary = null;
    this.cancelLongPress();
    if (primary.role === 'gone' || primary.role === 'label') {
      if (this.ignoreNextRelease) this.endIgnoredRelease();
      return;
    }
    if (this.ignoreNextRelease) {
      this.endIgnoredRelease();
      return;
    }
    if (primary.role === 'placing') {
      this.placing.grabbed = false;
      this.placing.from = null;
      return;
    }
    if (primary.role === 'box') {
      this.finishBox();
      return;
    }
    if (primary.role === 'select') return;
    const drag = this.drag;
    const moved = !!drag?.moved;
    const answer = this.host.ui.pointerUp(this.device(e), moved);
    if (drag) this.releaseDrag(e, primary, drag, answer === 'delete');
    else if (primary.role === 'stage' || primary.role === 'ui') {
      const travel = Math.hypot(e.x - primary.down[0], e.y - primary.down[1]);
      if (primary.role === 'stage' && travel <= clickSlopPixels) this.host.select([]);
    }
  }

  endIgnoredRelease() {
    this.ignoreNextRelease = false;
    if (this.placing?.touch) this.endPlacing();
  }

  releaseDrag(e, primary, drag, deleted) {
    this.drag = null;
    this.host.setMarks({ pressedId: null, dropTargetId: null });
    if (deleted) {
      this.host.press(drag.id, false);
      this.host.deleteWithUndo(drag.ids, drag.starts);
      return;
    }
    this.host.press(drag.id, false);
    if (drag.dropTarget != null && drag.moved) {
      this.host.enterStage(drag.dropTarget, drag.ids);
      return;
    }
    if (drag.moved && !drag.fresh) this.host.recordMoves(drag.starts);
    if (drag.moved || e.shiftKey) return;
    if (this.host.isStageType(this.host.typeOf(drag.id))) {
      const last = this.lastStageClick;
      if (last && last.id === drag.id && e.now - last.time <= doubleClickMs) {
        this.lastStageClick = null;
        this.host.openStage(drag.id);
        return;
      }
      this.lastStageClick = { id: drag.id, time: e.now };
    }
    if (drag.ids.length > 1) this.host.select([]);
  }

  finishBox() {
    const b = this.box;
    this.box = null;
    this.showBox();
    const [gx0, gy0] = this.host.cssToGrid(Math.min(b.x0, b.x1), Math.min(b.y0, b.y1));
    const [gx1, gy1] = this.host.cssToGrid(Math.max(b.x0, b.x1), Math.max(b.y0, b.y1));
    const inside = this.host.allIds().filter((id) => {
      const p = this.host.position(id);
      return p.x >= gx0 && p.x <= gx1 && p.y >= gy0 && p.y <= gy1;
    });
    const base = b.add ? this.host.selection() : [];
    // Labels first, so the redraw that selecting the blocks asks for shows both.
    this.host.selectLabelsIn?.(gx0, gy0, gx1, gy1, b.add);
    this.host.select([...new Set([...base, ...inside])]);
  }

  /** A cancelled pointer ends what it started; moves already made stay and can be undone. */
  cancel(e) {
    if (this.endTouch(e.pointerId)) return;
    if (!this.primary || this.primary.id !== e.pointerId) return;
    this.host.padsRelease?.(e);
    this.cancelLongPress();
    this.primary = null;
    if (this.box) {
      this.box = null;
      this.showBox();
    }
    const drag = this.drag;
    if (drag) {
      this.drag = null;
      this.host.setMarks({ pressedId: null, dropTargetId: null });
      this.host.press(drag.id, false);
      if (drag.moved && !drag.fresh) this.host.recordMoves(drag.starts);
    }
    this.host.ui.endStageDrag();
  }

  // ---- secondary touches and pinch -----------------------------------------------------------

  secondaryDown(e) {
    const busy = this.pinch || this.placing || [...this.secondaries.values()].some((s) => s.role === 'pinch' || s.role === 'wavepinch');
    if (busy || this.secondaries.size >= 1) {
      this.secondaries.set(e.pointerId, { role: 'idle' });
      return;
    }
    const r = this.host.pixelRatio();
    const first = this.touches.get(this.primary.id) ?? this.primary.down;
    const firstPoint = [first[0] * r, first[1] * r];
    if (this.primary.role === 'ui' && this.host.ui.wavePinchStart?.(firstPoint, this.device(e))) {
      this.pinch = { a: this.primary.id, b: e.pointerId, wave: true };
      this.secondaries.set(e.pointerId, { role: 'wavepinch' });
      return;
    }
    if (this.primary.role === 'stage') {
      this.cancelLongPress();
      this.host.ui.endStageDrag();
      this.pinch = { a: this.primary.id, b: e.pointerId, ...startPinch(this.host.metrics(), firstPoint, this.device(e)) };
      this.secondaries.set(e.pointerId, { role: 'pinch' });
      return;
    }
    const point = this.device(e);
    const slider = this.host.ui.sliderIndexAt?.(point) ?? -1;
    if (slider >= 0) {
      this.secondaries.set(e.pointerId, { role: 'slider', index: slider });
      this.host.ui.setSlider(slider, point);
      return;
    }
    const hit = this.host.hitTest(e.x, e.y);
    const held = hit != null && (this.drag?.ids.includes(hit));
    if (hit != null && !held && !this.host.ui.uiAt(point)) {
      const [gx, gy] = this.host.cssToGrid(e.x, e.y);
      const at = this.host.position(hit);
      this.secondaries.set(e.pointerId, { role: 'block', id: hit, grab: [gx - at.x, gy - at.y], from: { ...at } });
      this.host.setMarks({ heldIds: this.heldIds() });
      this.host.press(hit, true);
      return;
    }
    this.secondaries.set(e.pointerId, { role: 'idle' });
  }

  heldIds() {
    return [...this.secondaries.values()].filter((s) => s.role === 'block').map((s) => s.id);
  }

  secondaryMove(e, s) {
    if (s.role === 'slider') {
      this.host.ui.setSlider(s.index, this.device(e));
    } else if (s.role === 'block') {
      const [gx, gy] = this.host.cssToGrid(e.x, e.y);
      const at = this.host.position(s.id);
      if (!at) return;
      const tx = Math.round(gx - s.grab[0]);
      const ty = Math.round(gy - s.grab[1]);
      if (tx !== at.x || ty !== at.y) this.host.moveBlock(s.id, tx, ty);
    }
  }

  secondaryUp(pointerId, s) {
    this.secondaries.delete(pointerId);
    if (s.role !== 'block') return;
    this.host.setMarks({ heldIds: this.heldIds() });
    this.host.press(s.id, false);
    this.host.recordMoves(new Map([[s.id, s.from]]));
  }

  movePinch() {
    const r = this.host.pixelRatio();
    const p = this.touches.get(this.pinch.a);
    const q = this.touches.get(this.pinch.b);
    if (!p || !q) return;
    if (this.pinch.wave) {
      this.host.ui.wavePinchMove([p[0] * r, p[1] * r], [q[0] * r, q[1] * r]);
      return;
    }
    const view = pinchView(this.host.metrics(), this.pinch, [p[0] * r, p[1] * r], [q[0] * r, q[1] * r]);
    this.host.setView(view);
  }

  endPinch(pointerId) {
    const wave = this.pinch.wave;
    this.pinch = null;
    this.secondaries.delete(pointerId);
    for (const [id, s] of this.secondaries) if (s.role === 'pinch' || s.role === 'wavepinch') this.secondaries.delete(id);
    // The finger left on the glass pans nothing more until it is lifted.
    if (this.primary?.id === pointerId) this.primary = null;
    else if (this.primary) this.primary.role = 'gone';
    if (wave) this.host.ui.wavePinchEnd?.();
    else this.host.snapZoom();
  }

  /**
   * A block just made under the pointer (from a menu) is dragged on by the current press as a
   * fresh block: no "move" entry, its creation already made the undo entry.
   */
  dragFresh(id) {
    if (!this.primary || this.primary.role === 'gone') return false;
    const at = this.host.position(id);
    if (!at) return false;
    this.primary.role = 'block';
    this.drag = { id, ids: [id], grab: [0, 0], moved: false, fresh: true, starts: this.startsOf([id]) };
    this.host.select([id]);
    this.host.setMarks({ pressedId: id });
    this.host.toFront(id);
    this.host.press(id, true);
    return true;
  }

  // ---- placing -------------------------------------------------------------------------------

  /** Inserted blocks follow the pointer until placing ends; touch placing waits for a grab. */
  startPlacing(ids, at, touch) {
    for (const id of ids) this.host.toFront(id);
    this.placing = { ids: [...ids], at, touch, grabbed: false, from: null };
    this.host.setMarks({ placingIds: ids });
    this.host.addUndo({ kind: 'add', ids: [...ids] });
  }

  endPlacing() {
    this.placing = null;
    this.host.setMarks({ placingIds: [] });
  }
}
