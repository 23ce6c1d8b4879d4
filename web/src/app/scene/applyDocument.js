// Opening and inserting documents from files, presets, drops, share links and site patches. A
// text is read and checked before anything changes: one that cannot be read leaves the scene as
// it was. In plug-in mode the native side merges the document (vm_patchApply) and answers with
// vm_patch; the pending open or insert is finished when that arrives.
import { readPatchText, unreadablePatchMessage, fingerprint } from '../codec/patchText.js';
import { patchApplyPayload, remapForStageInsert } from '../codec/insert.js';
import { withFreeIds } from './labels.js';

/*
 * page: scene, stages, input (StageInput), bridge (null outside the deliverables), renderer,
 * mainScene, win.
 */
export class DocumentApplier {
  constructor(page) {
    this.page = page;
    this.pending = null;
  }

  /** Where an insert lands: the last mouse position on the grid, else the canvas centre. */
  insertPoint() {
    const input = this.page.input;
    if (input?.lastPointerType === 'mouse' && input.lastGrid) {
      return { x: Math.round(input.lastGrid[0]), y: Math.round(input.lastGrid[1]), touch: false };
    }
    const { cssWidth, cssHeight } = this.page.mainScene.viewport();
    const [x, y] = this.page.renderer.cssToGrid(cssWidth / 2, cssHeight / 2);
    return { x: Math.round(x), y: Math.round(y), touch: input?.lastPointerType === 'touch' };
  }

  /** Reads a patch text and opens or inserts it; an unreadable one only says so. */
  applyText(text, mode, fileName) {
    const document = readPatchText(text);
    if (!document) {
      this.page.mainScene.message(unreadablePatchMessage(fileName));
      return false;
    }
    this.apply(document, mode);
    return true;
  }

  apply(document, mode) {
    const { scene, stages, input } = this.page;
    const point = this.insertPoint();
    if (stages?.openId && mode === 'insert') {
      this.insertLocally(document, point, true);
      return;
    }
    if (stages?.openId) stages.closeStage();
    input?.endPlacing?.();
    const bridge = this.page.bridge;
    if (!bridge) {
      if (mode === 'open') scene.loadDocument(document);
      else this.insertLocally(document, point, false);
      return;
    }
    const { message, keys } = patchApplyPayload(document, mode, [...scene.keyMap().keys()], point);
    if (mode === 'open') {
      this.page.mainScene.ResetScene();
      this.pending = { mode };
    } else {
      this.pending = { mode, keys, touch: point.touch, point };
    }
    bridge.emit('vm_patchApply', message);
  }

  // The blocks made here with the usual creation commands (an open Stage, or no native side);
  // their sample references join the scene's refs, and Stage contents arrive before their Stages.
  insertLocally(document, point, intoStage) {
    const { scene, input } = this.page;
    const keys = [...scene.keyMap().keys()];
    const part = intoStage ? remapForStageInsert(document, keys, point) : JSON.parse(patchApplyPayload(document, 'insert', keys, point).message.patch);
    for (const [key, ref] of Object.entries(part.refs ?? {})) scene.refs.set(key, ref);
    for (const macro of part.macros ?? []) scene.macros.set(macro.block, macro);
    const ids = part.blocks.map((b) => scene.createBlock(b.type, b.x ?? 0, b.y ?? 0, b.params ?? {}, b.id, false, { withSampleRef: true }));
    if (part.labels?.length) scene.addLabels(withFreeIds(scene.labels, part.labels));
    input?.startPlacing?.(ids, point, point.touch);
  }

  /** After vm_patch: a pending open counts as saved, a pending insert starts placing its blocks. */
  patchApplied(document) {
    const pending = this.pending;
    this.pending = null;
    if (!pending) return;
    if (pending.mode === 'open') {
      this.page.savedFingerprint = fingerprint(document);
      return;
    }
    const ids = pending.keys.map((key) => this.page.scene.idOfKey(key)).filter((id) => id !== null);
    if (ids.length) this.page.input?.startPlacing?.(ids, pending.point, pending.touch);
  }
}
