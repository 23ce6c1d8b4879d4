// The patch library behind the patches panel: where patches live (extra sources such as the
// user's site saves, the native patch folder, the presets compiled into the page), the file
// requests to the native side, and whether the scene has changes that were never saved.
//
// A source is {key, list() -> items, open(item, mode) -> true | false | message text,
// remove?(item) -> ok, removeLine?(item) -> text, goneAfter?(item, message) -> bool}; its items are
// {name, detail, key: source key + ":" + its own id, removable}. Extra sources come first in the
// list, in the order they were added.
import { fingerprint, patchFileName, patchTitle, readPatchText, titleFromFileName, unreadablePatchMessage } from '../codec/patchText.js';

export const fileRemoveLine = 'This patch file will be moved to the Trash. Links you generated remain untouched.';
export const trashRefusedMessage = "That patch file couldn't be moved to the Trash.";
export const trashRefusedSeconds = 4;

const dateFormat = { day: 'numeric', month: 'short', year: 'numeric' };

/** "Saved " and the date of `ms` as the list shows it (e.g. "Saved 26 Dec 2026"). */
export function savedDetail(ms) {
  return `Saved ${new Date(ms).toLocaleDateString('en-GB', dateFormat)}`;
}

/** The folder files of a vm_patchList answer, in the native side's order (newest first). */
export function folderItems(answer) {
  if (!Array.isArray(answer?.items)) return [];
  return answer.items
    .filter((f) => f && typeof f.path === 'string' && f.path !== '')
    .map((f) => ({
      name: typeof f.name === 'string' && f.name !== '' ? f.name : titleFromFileName(f.path.split(/[\\/]/).pop()),
      detail: Number.isFinite(f.modified) ? savedDetail(f.modified) : '',
      key: `file:${f.path}`,
      removable: true,
      path: f.path,
    }));
}

/** The file view's data for a picked or dropped file {text, name, file}: {title, fileName, document} or {fileName, error}. */
export function pickedFileView({ text, name, file }) {
  const fileName = typeof file === 'string' && file !== '' ? file : `${name ?? ''}`;
  const document = typeof text === 'string' ? readPatchText(text) : null;
  if (!document) return { title: null, fileName, error: unreadablePatchMessage(fileName) };
  const fallback = typeof name === 'string' && name !== '' ? name : titleFromFileName(fileName);
  return { title: patchTitle(document, titleFromFileName(fallback)), fileName, document };
}

/** Unsaved changes: the scene has blocks and differs from what was last opened or saved. */
export function isDirtyDocument(document, savedFingerprint) {
  return hasBlocksIn(document) && fingerprint(document) !== savedFingerprint;
}

export const hasBlocksIn = (document) => Array.isArray(document?.blocks) && document.blocks.length > 0;

/*
 * host:
 *   request(name, payload) -> Promise of the answer or null (null when there is no native side)
 *   emit(name, payload)
 *   presets               [{file, name, text}]
 *   apply(document, mode) opens or inserts a read document; returns whether it is still pending
 *   exportDocument()      the document the scene would save
 *   saved                 {get(), set(fingerprint)}: the saved fingerprint
 *   setTitle(title)       the panel's title after an open
 *   message(text, seconds)
 *   hasBlocks?()          whether the scene has blocks (else read from the exported document)
 *   pickLocalFile?()      picks a file without a native side
 *   saveLocally?(title)   saves without a native side (a download); true when done
 */
export class PatchLibrary {
  constructor(host) {
    this.host = host;
    this.sources = [];
    this.files = {
      key: 'file',
      list: async () => folderItems(await host.request('vm_patchList', {})),
      open: (item, mode) => this.openFile(item, mode),
      remove: (item) => this.removeFile(item),
      removeLine: () => fileRemoveLine,
    };
    this.presets = {
      key: 'preset',
      list: () => host.presets.map((p) => ({ name: p.name, detail: 'Preset', key: `preset:${p.file}`, removable: false })),
      open: (item, mode) => {
        const preset = host.presets.find((p) => `preset:${p.file}` === item.key);
        const document = preset && readPatchText(preset.text);
        return document ? this.apply(document, mode, preset.name) : false;
      },
    };
  }

  /** A source whose items are listed before the folder files. */
  addSource(source) {
    this.sources = this.sources.filter((s) => s.key !== source.key).concat(source);
  }

  sourceOf(item) {
    const key = String(item?.key ?? '');
    const prefix = key.slice(0, key.indexOf(':'));
    return [...this.sources, this.files, this.presets].find((s) => s.key === prefix) ?? null;
  }

  /** The extra sources' items, then the folder files, then the presets; a source that fails gives none. */
  async listPatches() {
    const lists = await Promise.all([...this.sources, this.files, this.presets].map(async (source) => {
      try {
        const items = await source.list();
        return Array.isArray(items) ? items : [];
      } catch {
        return [];
      }
    }));
    return lists.flat();
  }

  /** Saves the scene through the native save dialog: {ok, failed} (a cancelled dialog is neither). */
  async savePatch(title) {
    const answer = this.host.saveLocally
      ? { ok: this.host.saveLocally(title) === true, cancelled: false }
      : await this.host.request('vm_patchSave', { name: patchFileName(title), title });
    if (answer?.ok === true) {
      this.host.saved.set(fingerprint(this.host.exportDocument()));
      return { ok: true, failed: false };
    }
    return { ok: false, failed: answer === null || answer?.cancelled === false };
  }

  /** Opens or inserts a listed item: true when applied, false when unreadable or unanswered, or a message. */
  async openPatch(item, mode) {
    const source = this.sourceOf(item);
    if (!source) return false;
    try {
      return await source.open(item, mode);
    } catch {
      return false;
    }
  }

  async openFile(item, mode) {
    const answer = await this.host.request('vm_patchRead', { path: item.path ?? item.key.slice('file:'.length) });
    if (typeof answer?.text !== 'string') return false;
    const view = pickedFileView(answer);
    return view.document ? this.apply(view.document, mode, view.title) : view.error;
  }

  /** Applies a document that was read in full; an open also names the panel's patch and marks it saved. */
  apply(document, mode, title) {
    const pending = this.host.apply(document, mode);
    if (mode === 'open') {
      this.host.setTitle(title);
      // Without a native side the scene loaded at once: what it holds now is what was opened.
      if (!pending) this.host.saved.set(fingerprint(this.host.exportDocument()));
    }
    return true;
  }

  /** Asks for a file to open: the native side answers later with vm_patchFile. */
  pickPatchFile() {
    if (this.host.pickLocalFile) this.host.pickLocalFile();
    else this.host.emit('vm_patchPick', {});
  }

  usePickedFile(picked, mode) {
    return picked?.document ? this.apply(picked.document, mode, picked.title) : false;
  }

  /** Removes an item where it lives; true when it is gone. */
  async removePatch(item) {
    const source = this.sourceOf(item);
    if (!source?.remove || !item.removable) return false;
    try {
      return (await source.remove(item)) === true;
    } catch {
      return false;
    }
  }

  async removeFile(item) {
    const answer = await this.host.request('vm_patchDelete', { path: item.path ?? item.key.slice('file:'.length) });
    if (answer?.ok === true) return true;
    this.host.message(trashRefusedMessage, trashRefusedSeconds);
    return false;
  }

  removeLine(item) { return this.sourceOf(item)?.removeLine?.(item) ?? ''; }

  /** Whether a message from opening `item` means it no longer exists (it leaves the list). */
  goneAfter(item, message) { return !!this.sourceOf(item)?.goneAfter?.(item, message); }

  isDirty() { return isDirtyDocument(this.host.exportDocument(), this.host.saved.get()); }

  hasBlocks() { return this.host.hasBlocks?.() ?? hasBlocksIn(this.host.exportDocument()); }
}
