// The patches panel in the page: the patch library over the bridge (or the browser's own file
// handling outside the deliverables), the presets, share links without an account, patch files
// the native side hands over (picked or dropped) and patch files dropped on the page.
import { tweens } from '../canvas/tween.js';
import { PatchesPanel } from '../canvas/panels/PatchesPanel.js';
import { PatchLibrary, pickedFileView } from './library/patchLibrary.js';
import { builtInPresets } from './library/builtInPresets.js';
import { randomTitle } from './library/randomTitle.js';
import { audioNotInLinkWarning, encodeShareText, holdsAudioNotInLink, shareLink } from './codec/shareText.js';
import { maxJsonLength } from './codec/jsonLimits.js';
import { patchExtension, patchFileName } from './codec/patchText.js';
import { siteBase } from './bridge.js';

export function installPatchesPanel(page) {
  const { scene, mainScene, state, win } = page;
  const doc = win.document;
  // A page built without its presets must not start.
  const presets = builtInPresets();
  let panel = null;

  const library = new PatchLibrary({
    request: (name, payload) => (page.bridge ? page.bridge.request(name, payload) : Promise.resolve(null)),
    emit: (name, payload) => page.bridge?.emit(name, payload),
    presets,
    apply: (document, mode) => {
      page.documents.apply(document, mode);
      return !!page.documents.pending;
    },
    exportDocument: () => scene.exportDocument(),
    hasBlocks: () => scene.blockCount > 0 || !!scene.openStageId,
    saved: { get: () => page.savedFingerprint ?? '', set: (fingerprint) => { page.savedFingerprint = fingerprint; } },
    setTitle: (title) => panel.setTitle(title),
    message: (text, seconds) => mainScene.message(text, { seconds }),
    ...(page.bridge ? {} : {
      pickLocalFile: () => pickLocalFile(doc, (file) => showDroppedFile(file)),
      saveLocally: (title) => downloadPatch(doc, win, scene.exportDocument(), title),
    }),
  });

  const titleInput = patchTitleInput(page, (text) => { panel.Title = text; });
  panel = new PatchesPanel({
    ui: state,
    tweens,
    host: {
      library,
      signedIn: () => !!page.site?.signedIn,
      storage: browserStorage(win),
      randomTitle: () => randomTitle(),
      createShareLink: (title) => openShareLink(page, title),
      shareWarning: () => (holdsAudioNotInLink(sceneAudioView(scene)) ? audioNotInLinkWarning : ''),
      message: (text, seconds) => mainScene.message(text, { seconds }),
      titleInput,
      now: () => tweens.now,
      redraw: () => page.redraw(),
    },
  });
  mainScene.install('PatchesPanel', panel);
  page.patchLibrary = library;

  // A patch file read for the page: the file view shows what it holds.
  const showFile = (payload) => panel.showPicked(pickedFileView(payload));
  async function showDroppedFile(file) {
    if (!(file.size <= maxJsonLength)) {
      showFile({ text: '', file: file.name });
      return;
    }
    let text = '';
    try {
      text = await file.text();
    } catch {
      // An unreadable file is shown as one.
    }
    showFile({ text, file: file.name });
  }
  page.patches = { pickedFile: (file) => showDroppedFile(file), show: showFile };
  page.on = { ...page.on, vm_patchFile: showFile };

  // MAKE STAGE keeps below the credit line once one is drawn.
  const headerBottom = page.makeStage.host.headerBottom;
  page.makeStage.host.headerBottom = () => Math.max(headerBottom(), page.creditLine?.Bottom?.() ?? 0);
  return panel;
}

// The shown scene's blocks and Stage contents, for the share-link warning (drawn every frame, so
// without exporting the document).
function sceneAudioView(scene) {
  return { blocks: [...scene.blocks.values()], macros: [...(scene.macros?.values?.() ?? [])] };
}

function browserStorage(win) {
  return {
    get: (key) => {
      try {
        return win.localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    set: (key, value) => {
      try {
        win.localStorage.setItem(key, value);
      } catch {
        // Storage refused (private mode, full): the choice lasts this session only.
      }
    },
  };
}

// The "Patch Name" field: the page's patchTitle text field, laid over the Save / Share page.
function patchTitleInput(page, typed) {
  const overlays = page.textOverlays;
  const entry = overlays?.overlays.get('patchTitle');
  if (!entry) return null;
  entry.container.style.zIndex = '5';
  const { input } = entry;
  input.addEventListener('input', () => typed(input.value));
  // Keys typed into the field never reach the computer keyboard or the shortcuts.
  input.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') input.blur();
  });
  input.addEventListener('keyup', (event) => event.stopPropagation());
  return {
    place: (rect) => {
      // A field sent away keeps no focus, or the keys meant for the stage would end in it.
      if (!rect && input.ownerDocument.activeElement === input) input.blur();
      overlays.place('patchTitle', rect);
    },
    set: (text) => { input.value = text; },
  };
}

// A share link without an account, opened in the system browser (or a new tab on the web).
async function openShareLink(page, title) {
  const text = await encodeShareText(page.scene.exportDocument());
  const link = shareLink(siteBase(page.win), text, title);
  if (page.bridge) return page.bridge.openUrl(`${link}&share=1`) === true;
  return !!page.win.open(`${link}&share=1`, '_blank');
}

function pickLocalFile(doc, picked) {
  const input = doc.createElement('input');
  input.type = 'file';
  input.accept = `${patchExtension},.json`;
  input.addEventListener('change', () => {
    if (input.files?.[0]) picked(input.files[0]);
  });
  input.click();
}

// Outside the deliverables a patch file is a download.
function downloadPatch(doc, win, document, title) {
  const text = JSON.stringify({ ...document, meta: { ...(document.meta ?? {}), title } }, null, 2);
  const url = win.URL.createObjectURL(new win.Blob([text], { type: 'application/json' }));
  const link = doc.createElement('a');
  link.href = url;
  link.download = `${patchFileName(title)}${patchExtension}`;
  link.click();
  win.setTimeout(() => win.URL.revokeObjectURL(url), 0);
  return true;
}
