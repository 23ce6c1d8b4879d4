// The site parts of the patch library and the patches panel: the user's site saves in the Open
// list, share links saved on the site, the Gallery tab, likes and the credit line under the
// header. Installed after the patches panel and the site client exist.
import { fingerprint } from './codec/patchText.js';
import { siteBase } from './bridge.js';
import { SiteSaves } from './library/siteSaves.js';
import { SitePatch } from './library/sitePatch.js';
import { GalleryBrowser } from './library/gallery.js';
import { LikeQueue } from './library/likes.js';
import { CreditLine } from '../canvas/panels/CreditLine.js';
import { GalleryPage } from '../canvas/panels/GalleryPage.js';
import { SiteSavePage } from '../canvas/panels/SiteSavePage.js';
import { largePanelOpen } from '../canvas/sceneRouting.js';

export const galleryTab = 2;
const thumbnailSize = { width: 1200, height: 630 };

function storageOf(win) {
  try {
    return win.localStorage ?? null;
  } catch {
    return null;
  }
}

// The text reaches the clipboard where the page may write it; true when it did.
async function copyText(win, text) {
  try {
    await win.navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function thumbnailBase64(page, title) {
  try {
    const author = page.site.signedIn ? page.account?.Account?.handle ?? '' : '';
    const canvas = page.renderer.thumbnail(thumbnailSize.width, thumbnailSize.height, { title, author });
    const url = canvas?.toDataURL?.('image/png') ?? '';
    return url.startsWith('data:image/png;base64,') ? url.slice('data:image/png;base64,'.length) : '';
  } catch {
    return '';
  }
}

export function installSiteLibraryParts(page) {
  const { site, mainScene, win, scene, state } = page;
  const panel = mainScene.PatchesPanel;
  const library = page.patchLibrary;
  const redraw = () => page.redraw();
  const currentFingerprint = () => fingerprint(scene.exportDocument());

  const sitePatch = new SitePatch({
    site,
    siteBase: () => siteBase(win),
    apply: (document, mode) => page.documents.apply(document, mode),
    setTitle: (title) => panel.setTitle(title),
    document: () => scene.exportDocument(),
    fingerprint: currentFingerprint,
    markSaved: () => library.host.saved.set(currentFingerprint()),
    thumbnail: (title) => thumbnailBase64(page, title),
    takenTitles: (exceptId) => saves.takenTitles(exceptId),
    copy: (text) => copyText(win, text),
    changed: redraw,
  });
  // A site patch opened replaces the scene itself: anything else opened, or a new scene, forgets it.
  let openingSitePatch = false;
  const openSitePatch = async (id, mode) => {
    openingSitePatch = true;
    try {
      return await sitePatch.open(id, mode);
    } finally {
      openingSitePatch = false;
    }
  };
  scene.subscribe((change) => {
    if (change.kind === 'reset' && !openingSitePatch) sitePatch.forget();
  });
  const patchApplied = page.on.patchApplied;
  page.on = {
    ...page.on,
    patchApplied: (payload, document) => {
      patchApplied?.(payload, document);
      sitePatch.opened();
    },
  };
  const saves = new SiteSaves({
    site,
    openSitePatch,
    forgetShown: (id) => sitePatch.forget(id),
    message: (text, seconds) => mainScene.message(text, { seconds }),
  });
  library.addSource(saves);

  const gallery = new GalleryBrowser({ site, storage: storageOf(win), changed: redraw });
  const likes = new LikeQueue({
    site,
    show: (id, likeState) => {
      gallery.setLikeState(id, likeState);
      if (sitePatch.credit?.id === id) Object.assign(sitePatch.credit, likeState);
      redraw();
    },
  });
  const openAccount = () => {
    panel.ClosePanel();
    mainScene.SettingsPanel.openAccount?.();
  };
  // Without an account a like opens the account page instead.
  const like = (target) => {
    if (site.signedIn) likes.toggle(target.id, target);
    else openAccount();
  };

  const overlays = page.textOverlays;
  const searchField = overlayField(overlays, 'gallerySearch');
  panel.setPage('gallery', new GalleryPage(panel, {
    browser: gallery,
    searchField,
    open: (item, mode) => panel.runOpen({ mode, run: () => openSitePatch(item.id, mode), from: 'list' }),
    like,
  }));
  const savePage = new SiteSavePage(panel, {
    sitePatch,
    hasBlocks: () => library.hasBlocks(),
    shareWarning: () => panel.host.shareWarning?.() ?? '',
    copy: (text) => copyText(win, text),
    shareSheet: typeof win.navigator?.share === 'function' ? (url) => win.navigator.share({ url }).catch(() => {}) : null,
    urlField: overlayField(overlays, 'patchUrl'),
  });
  panel.setPage('saveSignedIn', savePage);
  // The gallery's loading sign keeps the panel drawing while a page is on its way.
  const update = panel.Update.bind(panel);
  panel.Update = (now) => update(now) || (panel.Open && gallery.loading);

  const creditLine = new CreditLine({
    ui: state,
    host: {
      credit: () => sitePatch.credit,
      handle: () => (site.signedIn ? page.account?.Account?.handle || null : null),
      stageOpen: () => !!scene.openStageId,
      covered: () => largePanelOpen(mainScene) || !!mainScene.OptionsPanel.Open,
      headerBottom: () => mainScene.Header.Bottom(),
      searchAuthor: (text) => {
        gallery.query = text;
        searchField.value = text;
        if (panel.Open) panel.OpenTab(galleryTab);
        else panel.OpenPanel(galleryTab);
      },
      like: () => sitePatch.credit && like(sitePatch.credit),
      openAccount,
    },
  });
  page.creditLine = creditLine;
  page.drawCreditLine = (ctx) => creditLine.Draw(ctx);
  const devicePoint = (x, y) => {
    const r = win.devicePixelRatio || 1;
    return [x * r, y * r];
  };
  const earlyPress = page.earlyPress;
  page.earlyPress = (e) => creditLine.press(devicePoint(e.x, e.y)) || (earlyPress?.(e) ?? false);
  const pointer = page.surface.pointerCanvas;
  pointer.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'mouse') return;
    const hover = creditLine.move(devicePoint(event.offsetX, event.offsetY));
    if (!hover.changed) return;
    pointer.style.cursor = hover.over ? 'pointer' : '';
    redraw();
  });

  // The account changed: ownership, likes and the site saves listed follow it.
  const accountChanged = page.accountChanged;
  page.accountChanged = () => {
    sitePatch.accountChanged();
    // Signed out, the first tab shows the page without an account: the link's field goes too.
    if (!site.signedIn) savePage.Leave();
    if (panel.Open) panel.refreshList();
    return accountChanged?.();
  };
  // A report from the feedback form names the published gallery patch shown.
  page.reportTarget = () => (sitePatch.credit?.published ? { id: sitePatch.credit.id, title: sitePatch.credit.title, by: sitePatch.credit.by } : null);
  Object.assign(page, { sitePatch, siteSaves: saves, gallery, likes });
}

// One of the page's text fields as the pages use it. Keys typed there (a copy shortcut too)
// never reach the stage's shortcuts or the computer keyboard.
function overlayField(overlays, id) {
  const entry = overlays.overlays.get(id);
  const input = entry.input;
  entry.container.style.zIndex = '5';
  for (const name of ['keydown', 'keyup']) input.addEventListener(name, (event) => event.stopPropagation());
  return {
    place: (rect) => overlays.place(id, rect),
    get value() { return input.value; },
    set value(text) { if (input.value !== text) input.value = text; },
    onEnter(fn) {
      input.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') fn();
      });
    },
    onClick(fn) { input.addEventListener('click', fn); },
  };
}
