// The site client: every request the page makes to the maker's web service, the account token
// and the per-patch edit tokens that authorise them, the set of site patches the user owns, and
// saving and opening site patches. The token lives in memory only; edit tokens live in the page's
// storage only. Neither is ever logged or put in a URL.
import { PageEvent, siteBase } from '../app/bridge.js';
import { isJsonObject, parseJsonWithinLimits } from '../app/codec/jsonLimits.js';
import { isSitePatchId } from '../app/codec/shareText.js';
import { isValidAccountKey } from './accountKey.js';
import { withoutLocalFiles } from './localFiles.js';

export const editTokensKey = 'veskmurl2.editTokens';
export const defaultDeviceName = 'VeskMurl';
export const configRetryMs = 60000;
export const signInFirstText = 'Sign in first (Settings).';

export const missingPatchTexts = Object.freeze({
  deleted: 'This patch has been deleted.',
  unknown: 'This link doesn’t lead to a patch. Check it was copied in full.',
  offline: 'This patch couldn’t be loaded. Check your connection and try again.',
});

// A failed site request; `status` is the HTTP status, or undefined when nothing answered.
export class SiteError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'SiteError';
    this.status = status;
  }
}

async function answerObject(response) {
  let body = '';
  try {
    body = await response.text();
  } catch {
    return {};
  }
  const value = parseJsonWithinLimits(body);
  return isJsonObject(value) ? value : {};
}

const failure = (answer, status) => new SiteError(typeof answer.error === 'string' && answer.error ? answer.error : `HTTP ${status}`, status);

/**
 * host (all optional):
 *   fetch            the fetch function (default the page's)
 *   win              the window (its __vm_pluginSite and localStorage)
 *   storage          browser storage (default win.localStorage)
 *   emit(name, p)    sends a bridge event
 *   now()            ms clock for the config retry
 *   changed()        the account or the owned set changed: re-evaluate ownership, refresh panels
 */
export class SiteClient {
  constructor(host = {}) {
    this.host = host;
    this.fetchFn = host.fetch ?? ((...args) => globalThis.fetch(...args));
    this.win = host.win ?? globalThis.window;
    this.token = null;
    this.deviceName = defaultDeviceName;
    this.browser = true;
    this.mine = new Set();
    this.configAnswer = undefined;
    this.configAskedAt = -Infinity;
  }

  now() { return this.host.now?.() ?? Date.now(); }

  url(path) { return new URL(`api/${path}`, siteBase(this.win)).href; }

  get signedIn() { return this.token !== null; }

  async call(method, path, { body, headers = {}, cache, credentials = 'same-origin' } = {}) {
    const init = { method, headers: { ...headers }, credentials };
    if (cache) init.cache = cache;
    if (body !== undefined) init.body = JSON.stringify(body);
    let response;
    try {
      response = await this.fetchFn(this.url(path), init);
    } catch (error) {
      throw new SiteError(error?.message || 'Network error', undefined);
    }
    const answer = await answerObject(response);
    if (!response.ok) throw failure(answer, response.status);
    return answer;
  }

  bearer(token) { return token ? { authorization: `Bearer ${token}` } : {}; }

  // Account form. A token the site rejects is dropped at once, so a dead token does not lock
  // every later account request out.
  async account(method, path, body) {
    const headers = this.bearer(this.token);
    if (body !== undefined) headers['content-type'] = 'application/json';
    const sentToken = this.token;
    try {
      return await this.call(method, path, { body, headers });
    } catch (error) {
      if (error.status === 401 && sentToken !== null && sentToken === this.token) this.forgetAccount();
      throw error;
    }
  }

  async gallery(method, path, body, editToken) {
    const headers = this.bearer(editToken || this.token);
    if (body !== undefined) headers['content-type'] = 'application/json';
    try {
      return await this.call(method, path, { body, headers });
    } catch (error) {
      if (error.status === 401) throw new SiteError(signInFirstText, 401);
      throw error;
    }
  }

  patch(method, path, body, editToken) {
    const headers = { 'content-type': 'application/json', ...this.bearer(editToken || this.token) };
    return this.call(method, path, { body, headers });
  }

  device(path, body) {
    return this.call('POST', path, { body, headers: { 'content-type': 'application/json' } });
  }

  // The config answer, or null when the site gave none. A successful answer is kept for the
  // page's life; after a failure the next caller asks again, at most once a minute.
  async config() {
    if (this.configAnswer !== undefined) return this.configAnswer;
    if (this.now() - this.configAskedAt < configRetryMs) return null;
    this.configAskedAt = this.now();
    try {
      const response = await this.fetchFn(this.url('config'), { method: 'GET', cache: 'no-store', credentials: 'same-origin' });
      const type = response.headers?.get?.('content-type') ?? '';
      if (!response.ok || !type.includes('json')) return null;
      this.configAnswer = await answerObject(response);
      return this.configAnswer;
    } catch {
      return null;
    }
  }

  async savingAvailable() { return !!(await this.config())?.saving; }

  // -- account --------------------------------------------------------------------------------

  // The "me" answer, {user: null} when the site refused the token, or null when there is no service.
  async me(withStats = true) {
    try {
      return await this.account('GET', withStats ? 'me?stats=1' : 'me');
    } catch (error) {
      return error.status === 401 ? { user: null } : null;
    }
  }

  async setHandle(handle) { return (await this.account('PUT', 'me/handle', { handle })).user; }

  async myPatches() {
    const answer = await this.account('GET', 'me/patches');
    const patches = Array.isArray(answer.patches) ? answer.patches.filter((p) => isJsonObject(p) && isSitePatchId(p.id)) : [];
    for (const p of patches) this.mine.add(p.id);
    return patches;
  }

  // The native side's account notice: {key?, handle?, name?, browser?}.
  async accountNotice(payload) {
    const notice = isJsonObject(payload) ? payload : {};
    this.token = isValidAccountKey(notice.key) ? notice.key : null;
    this.deviceName = typeof notice.name === 'string' && notice.name ? notice.name : defaultDeviceName;
    this.browser = notice.browser !== false;
    if (!this.token) this.mine.clear();
    if (this.token) await this.myPatches().catch(() => {});
    this.host.changed?.();
  }

  // Keeps the key of an approved device sign-in (checked with the account key rule first).
  acceptKey(key, handle) {
    if (!isValidAccountKey(key)) return false;
    this.token = key;
    this.host.emit?.(PageEvent.accountSave, { key, handle: typeof handle === 'string' ? handle : '' });
    this.host.changed?.();
    return true;
  }

  forgetAccount() {
    this.token = null;
    this.mine.clear();
    this.host.emit?.(PageEvent.accountClear, {});
    this.host.changed?.();
  }

  async signOut() {
    if (this.token) await this.account('POST', 'auth/logout', { everywhere: false }).catch(() => {});
    if (this.token) this.forgetAccount();
  }

  // -- edit tokens and ownership --------------------------------------------------------------

  storage() {
    try {
      return this.host.storage ?? this.win?.localStorage ?? null;
    } catch {
      return null;
    }
  }

  editTokens() {
    try {
      const value = parseJsonWithinLimits(this.storage()?.getItem(editTokensKey) ?? '');
      return isJsonObject(value) ? value : {};
    } catch {
      return {};
    }
  }

  editToken(id) {
    const token = this.editTokens()[id];
    return typeof token === 'string' && token ? token : null;
  }

  rememberEditToken(id, token) {
    if (!isSitePatchId(id) || typeof token !== 'string' || !token) return;
    const tokens = this.editTokens();
    tokens[id] = token;
    try {
      this.storage()?.setItem(editTokensKey, JSON.stringify(tokens));
    } catch {
      // Storage full or refused: the patch stays editable through the mine set while signed in.
    }
  }

  owns(id) { return this.editToken(id) !== null || this.mine.has(id); }

  // -- site patches ---------------------------------------------------------------------------

  // Saves to the site: kind "save" updates an owned patch, otherwise (or when the site no longer
  // accepts the edit token) a new patch is made with "parent". Null when the site offers no saving.
  async savePatch({ kind, id, patch, title, thumb, gallery, activity }) {
    if (!(await this.savingAvailable())) return null;
    const body = { patch: withoutLocalFiles(patch), title, thumb };
    if (gallery !== undefined) body.gallery = gallery;
    if (activity && Object.keys(activity).length > 0) body.activity = activity;
    let answer = null;
    if (kind === 'save' && isSitePatchId(id) && this.owns(id)) {
      try {
        answer = await this.patch('PUT', `patches/${id}`, body, this.editToken(id));
      } catch (error) {
        if (error.status !== 403 && error.status !== 404) throw error;
      }
    }
    if (!answer) answer = await this.patch('POST', 'patches', isSitePatchId(id) ? { ...body, parent: id } : body);
    this.rememberEditToken(answer.id, answer.editToken);
    return { id: answer.id, rev: answer.rev, url: answer.url, parent: answer.parent, gallery: answer.gallery };
  }

  // {patch, title, by, mine, published, liked, likes, views, rev}, or {missing, text}.
  async openPatch(id) {
    try {
      const answer = await this.patch('GET', `patches/${id}`);
      if (answer.mine === true) this.mine.add(id);
      return answer;
    } catch (error) {
      const missing = error.status === 410 ? 'deleted' : error.status === 404 ? 'unknown' : 'offline';
      return { missing, text: missingPatchTexts[missing] };
    }
  }

  async deletePatch(id) {
    try {
      await this.patch('DELETE', `patches/${id}`, undefined, this.editToken(id));
    } catch (error) {
      if (error.status !== 404) throw error;
    }
    this.mine.delete(id);
  }

  // -- gallery and search ---------------------------------------------------------------------

  galleryPage({ sort = '', q = '', page = 0 } = {}) {
    return this.gallery('GET', `gallery?sort=${encodeURIComponent(sort)}&q=${encodeURIComponent(q)}&page=${encodeURIComponent(page)}`);
  }

  unpublish(id) { return this.gallery('DELETE', `gallery/${id}`, undefined, this.editToken(id)); }

  like(id, on) { return this.gallery('POST', `gallery/${id}/like`, { on: !!on }); }

  reportPatch(id, reason = '') { return this.gallery('POST', `gallery/${id}/report`, { reason }); }

  async freesoundSearch(q, max) {
    const answer = await this.call('GET', `freesound/search?q=${encodeURIComponent(q)}&max=${encodeURIComponent(max)}`);
    return Array.isArray(answer.results) ? answer.results : [];
  }
}
