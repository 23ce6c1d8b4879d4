// Browsing the public gallery: the stored sort, the search words, paging with "Show More" and
// the automatic next page near the end of the list. Only the answer of the latest request is
// taken; a patch already listed is not listed again.
import { isJsonObject } from '../codec/jsonLimits.js';
import { isSitePatchId } from '../codec/shareText.js';

export const gallerySortKey = 'veskmurl.gallerySort';
export const gallerySorts = Object.freeze(['popular', 'top', 'new', 'examples']);
export const gallerySortNames = Object.freeze({ popular: 'Popular', top: 'All Time Top', new: 'New', examples: 'Examples' });
export const galleryTexts = Object.freeze({
  notAvailable: 'The gallery is not available here.',
  empty: 'Nothing here yet',
  showMore: 'Show More',
  search: 'Search',
});
/** Scrolled this close to the end of the list (units), the next page is asked for. */
export const autoMoreUnits = 120;

const count = (value) => (Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

/** A gallery answer's item as the rows show it, or null when it names no site patch. */
export function galleryItem(value) {
  if (!isJsonObject(value) || !isSitePatchId(value.id)) return null;
  return {
    id: value.id,
    title: typeof value.title === 'string' && value.title.trim() ? value.title : 'Untitled',
    by: typeof value.by === 'string' ? value.by : '',
    liked: value.liked === true,
    likes: count(value.likes),
    views: count(value.views),
    remixes: count(value.remixes),
  };
}

/** "by @ann · 1 view · 2 remixes" */
export function galleryRowDetail(item) {
  let text = `by @${item.by} · ${item.views} ${item.views === 1 ? 'view' : 'views'}`;
  if (item.remixes > 0) text += ` · ${item.remixes} ${item.remixes === 1 ? 'remix' : 'remixes'}`;
  return text;
}

function readStoredSort(storage) {
  try {
    const stored = storage?.getItem(gallerySortKey);
    return gallerySorts.includes(stored) ? stored : gallerySorts[0];
  } catch {
    return gallerySorts[0];
  }
}

/**
 * host: site (galleryPage({sort, q, page})), storage (browser storage or null), changed().
 */
export class GalleryBrowser {
  constructor(host) {
    this.host = host;
    this.sort = readStoredSort(host.storage);
    this.query = '';
    this.page = 0;
    this.items = [];
    this.more = false;
    this.loading = false;
    this.message = '';
    this.requests = 0;
  }

  setSort(sort) {
    if (!gallerySorts.includes(sort)) return;
    this.sort = sort;
    try {
      this.host.storage?.setItem(gallerySortKey, sort);
    } catch {
      // Storage refused: the choice lasts for this page only.
    }
    this.browse();
  }

  search(query) {
    this.query = String(query ?? '').trim();
    return this.browse();
  }

  /** A new list from page 1. */
  browse() {
    this.items = [];
    this.page = 0;
    this.more = false;
    return this.fetch(1);
  }

  /** The next page, unless one is on its way or there is none. */
  showMore() {
    if (this.loading || !this.more) return Promise.resolve();
    return this.fetch(this.page + 1);
  }

  /** The list's scroll position: near its end the next page comes by itself. */
  scrolled(unitsFromEnd) {
    if (unitsFromEnd <= autoMoreUnits) return this.showMore();
    return Promise.resolve();
  }

  /** Shows `state` ({liked, likes}) for the listed patch `id`. */
  setLikeState(id, state) {
    const item = this.items.find((i) => i.id === id);
    if (item) Object.assign(item, { liked: !!state.liked, likes: count(state.likes) });
  }

  async fetch(page) {
    const request = ++this.requests;
    this.loading = true;
    this.message = '';
    this.host.changed?.();
    let answer;
    try {
      answer = await this.host.site.galleryPage({ sort: this.sort, q: this.query, page });
    } catch (error) {
      if (request !== this.requests) return;
      this.loading = false;
      this.more = false;
      this.message = error.status === undefined ? galleryTexts.notAvailable : error.message;
      this.host.changed?.();
      return;
    }
    if (request !== this.requests) return;
    const listed = new Set(this.items.map((i) => i.id));
    const fresh = [];
    for (const item of (Array.isArray(answer.items) ? answer.items : []).map(galleryItem)) {
      if (!item || listed.has(item.id)) continue;
      listed.add(item.id);
      fresh.push(item);
    }
    this.items = [...this.items, ...fresh];
    this.page = page;
    // A page of nothing new ends the paging, so a site repeating itself cannot keep us asking.
    this.more = answer.more === true && fresh.length > 0;
    this.loading = false;
    this.host.changed?.();
  }
}
