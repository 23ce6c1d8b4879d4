// The user's saves on the site as a list source of the patch library ("acct:" items), the
// unique titles new saves get, and the texts of removing one.
import { isSitePatchId } from '../codec/shareText.js';
import { missingPatchTexts } from '../../site/siteClient.js';
import { savedDetail } from './patchLibrary.js';

export const siteSaveKeyPrefix = 'acct:';
export const siteSaveTexts = Object.freeze({
  removeLine: 'Anyone with the link will no longer be able to open this save. If it’s published, it will also be removed from the gallery.',
  deleteFailed: 'That patch couldn’t be deleted. Try again.',
  deleted: 'Patch deleted',
  untitled: 'Untitled',
});
export const deleteFailedSeconds = 4;
export const deletedSeconds = 2;

// The site gives the update time in ms or as a date text.
const readableDate = (value) => (typeof value === 'number' || typeof value === 'string') && !Number.isNaN(new Date(value).getTime());

const comparable = (name) => String(name ?? '').trim().toLowerCase();

/**
 * `title`, or when one of `takenNames` already has it (ignoring case and surrounding space) the
 * title without any " (n)" ending followed by the first free " (2)", " (3)" ...
 */
export function uniqueTitle(title, takenNames) {
  const taken = new Set(takenNames.map(comparable));
  if (!taken.has(comparable(title))) return title;
  const stem = String(title).trim().replace(/\s*\(\d+\)$/, '');
  // One of the first taken.size + 1 numbers is always free.
  for (let n = 2; n <= taken.size + 2; n += 1) {
    const candidate = `${stem} (${n})`;
    if (!taken.has(comparable(candidate))) return candidate;
  }
  return title;
}

export const siteSaveId = (item) => (typeof item?.key === 'string' && item.key.startsWith(siteSaveKeyPrefix) ? item.key.slice(siteSaveKeyPrefix.length) : null);

/**
 * The site saves as a library source.
 * host:
 *   site                 the SiteClient
 *   openSitePatch(id, mode) -> true | false | message text
 *   forgetShown(id)      a deleted save was the site patch shown
 *   message(text, s)     a message line for s seconds
 */
export class SiteSaves {
  constructor(host) {
    this.host = host;
    this.key = 'acct';
    this.patches = [];
  }

  /** The saves, newest list from the site; none while signed out or when the site fails. */
  async list() {
    const site = this.host.site;
    if (!site.signedIn) {
      this.patches = [];
      return [];
    }
    try {
      this.patches = await site.myPatches();
    } catch {
      this.patches = [];
    }
    return this.patches.map((p) => ({
      name: typeof p.title === 'string' && p.title.trim() ? p.title : siteSaveTexts.untitled,
      detail: readableDate(p.updated) ? savedDetail(p.updated) : '',
      key: siteSaveKeyPrefix + p.id,
      removable: true,
    }));
  }

  /** The titles of the user's saves, fresh from the site when it answers, except the one with `exceptId`. */
  async takenTitles(exceptId) {
    if (this.host.site.signedIn) await this.list();
    return this.patches.filter((p) => p.id !== exceptId).map((p) => p.title);
  }

  open(item, mode) {
    const id = siteSaveId(item);
    return isSitePatchId(id) ? this.host.openSitePatch(id, mode) : Promise.resolve(false);
  }

  /** Deletes the save on the site; true when it is gone. */
  async remove(item) {
    const id = siteSaveId(item);
    try {
      if (!isSitePatchId(id)) throw new Error('not a site save');
      await this.host.site.deletePatch(id);
    } catch {
      this.host.message(siteSaveTexts.deleteFailed, deleteFailedSeconds);
      return false;
    }
    this.patches = this.patches.filter((p) => p.id !== id);
    this.host.forgetShown(id);
    this.host.message(siteSaveTexts.deleted, deletedSeconds);
    return true;
  }

  removeLine() { return siteSaveTexts.removeLine; }

  /** A save the site no longer has leaves the list when opening it said so. */
  goneAfter(_item, message) { return message === missingPatchTexts.deleted || message === missingPatchTexts.unknown; }
}
