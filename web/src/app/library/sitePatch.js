// The site patch shown: the link record of the last site save or opened own save, the credit
// record of a gallery patch by someone else, and the site id the next save remixes. Opening a
// site patch and saving the scene to the site (share links with an account) go through here.
import { encodeShareText, isSitePatchId, shareLink } from '../codec/shareText.js';
import { readDocumentObject, readPatchText } from '../codec/patchText.js';
import { isJsonObject } from '../codec/jsonLimits.js';
import { withoutLocalFiles } from '../../site/localFiles.js';
import { uniqueTitle } from './siteSaves.js';

export const shareTexts = Object.freeze({
  savedCopied: 'Saved · Link copied',
  saved: 'Saved',
  copied: 'Link copied',
});
const untitled = 'Untitled';

const count = (value) => (Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

/** The document of a site patch answer's "patch" (an object or a patch text), or null. */
export function sitePatchDocument(patch) {
  if (typeof patch === 'string') return readPatchText(patch);
  return isJsonObject(patch) ? readDocumentObject(patch) : null;
}

/**
 * host:
 *   site                       the SiteClient
 *   siteBase()                 the site base address
 *   apply(document, mode)      opens or inserts a read document
 *   setTitle(title)            the patches panel's title
 *   document()                 the export document of the scene
 *   fingerprint()              the scene's saved-state fingerprint now
 *   markSaved()                the scene counts as saved
 *   thumbnail(title)           the stage picture with its caption as PNG base64 ('' when none)
 *   takenTitles(exceptId)      Promise of the titles of the user's site saves
 *   copy(text)                 Promise of true when the text reached the clipboard
 *   changed()                  redraw
 */
export class SitePatch {
  constructor(host) {
    this.host = host;
    this.id = null;
    this.link = null;
    this.credit = null;
    // The link of an opened own save waits for its document to arrive before it counts as current.
    this.linkAwaitsOpen = false;
  }

  get site() { return this.host.site; }

  /** Whether the scene differs from what the link holds (true without a link). */
  changedSinceLink() { return !this.link || this.link.at === null || this.link.at !== this.host.fingerprint(); }

  /** After the account changed: which link is owned, and a signed-out user likes nothing. */
  accountChanged() {
    if (this.link?.id) this.link.owned = this.site.owns(this.link.id);
    if (this.credit && !this.site.signedIn) this.credit.liked = false;
  }

  forget(id) {
    if (id !== undefined && id !== this.id && id !== this.link?.id) return;
    this.id = null;
    this.link = null;
    this.credit = null;
  }

  /** The arrived document of an open: an own save's link is current from now on. */
  opened() {
    if (!this.linkAwaitsOpen) return;
    this.linkAwaitsOpen = false;
    if (this.link) this.link.at = this.host.fingerprint();
  }

  /** Reads site patch `id` and applies it: true, false when unreadable, or the missing text. */
  async open(id, mode) {
    const answer = await this.site.openPatch(id);
    if (answer.missing) return answer.text;
    const document = sitePatchDocument(answer.patch);
    if (!document) return false;
    const title = typeof answer.title === 'string' && answer.title.trim() ? answer.title : untitled;
    this.host.apply(document, mode);
    if (mode !== 'open') return true;
    this.host.setTitle(title);
    const own = answer.mine === true || this.site.owns(id);
    this.id = id;
    this.credit = !own && typeof answer.by === 'string' && answer.by
      ? { id, title, by: answer.by, published: !!answer.published, liked: !!answer.liked, likes: count(answer.likes), views: count(answer.views) }
      : null;
    this.link = own ? { id, url: shareLink(this.host.siteBase(), id, title), owned: true, at: null, title, published: answer.published === true } : null;
    this.linkAwaitsOpen = own;
    this.host.changed?.();
    return true;
  }

  /**
   * Saves the scene on the site under a title unique among the user's saves (kind "save" over the
   * owned patch shown, else a new save whose parent is the patch shown). Answers {ok, title,
   * message, note}; when the site cannot save, the link is made from the patch text instead.
   */
  async share(kind, title, gallery) {
    const host = this.host;
    const document = host.document();
    const at = host.fingerprint();
    const overId = kind === 'save' && isSitePatchId(this.id) && this.site.owns(this.id) ? this.id : null;
    const unique = uniqueTitle(title, await host.takenTitles(overId).catch(() => []));
    let answer = null;
    let note = '';
    try {
      answer = await this.site.savePatch({ kind, id: this.id, patch: document, title: unique, thumb: host.thumbnail(unique), gallery });
    } catch (error) {
      note = error.message;
    }
    if (answer && isSitePatchId(answer.id)) {
      this.id = answer.id;
      this.credit = null;
      this.link = { id: answer.id, url: shareLink(host.siteBase(), answer.id, unique), owned: true, at, title: unique, published: galleryPublished(answer.gallery) };
      this.linkAwaitsOpen = false;
      host.markSaved();
      host.changed?.();
      const copied = await host.copy(this.link.url);
      return { ok: true, title: unique, message: copied ? shareTexts.savedCopied : shareTexts.saved, note: galleryNote(answer.gallery) };
    }
    // The patch text link carries no local file details either: the address reaches the site too.
    const url = shareLink(host.siteBase(), await encodeShareText(withoutLocalFiles(document)), title);
    this.link = { id: null, url, owned: false, at: null, title, published: false };
    host.changed?.();
    const copied = await host.copy(url);
    return { ok: false, title, message: copied ? shareTexts.copied : '', note };
  }

  /** Takes the own save shown out of the gallery; answers '' or the failure's text. */
  async unpublish() {
    const link = this.link;
    if (!link?.id || !link.owned) return '';
    try {
      await this.site.unpublish(link.id);
    } catch (error) {
      return error.message;
    }
    link.published = false;
    this.host.changed?.();
    return '';
  }
}

const galleryPublished = (gallery) => gallery === true || (isJsonObject(gallery) && gallery.published === true);

// The site's word on publishing, when its answer carries one ({gallery: {note}}).
function galleryNote(gallery) {
  return isJsonObject(gallery) && typeof gallery.note === 'string' ? gallery.note : '';
}
