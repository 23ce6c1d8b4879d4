// Support reports: the report body (message, optional patch, diagnostics and system description)
// and sending it to the maker's support service.
import { builtInSite } from '../app/bridge.js';
import { isJsonObject, parseJsonWithinLimits } from '../app/codec/jsonLimits.js';
import { pageVersion, buildId } from './buildInfo.js';
import { cleanText } from './cleaning.js';
import { buildSupportPatch, utf8Bytes } from './supportPatch.js';

export const reportBudgetBytes = 131072;
export const maxMessageChars = 5000;
export const sendTimeoutMs = 15000;
export const supportTexts = Object.freeze({
  offline: 'You need to be connected to the internet to send this support query.',
  tooMany: 'Too many reports. Please try again later.',
  failed: 'Your support query couldn’t be sent. Please try again.',
});

const systemTexts = ['surface', 'os', 'browser', 'format', 'host', 'architecture'];
const systemNumbers = ['sampleRate', 'bufferSize', 'cores', 'width', 'height', 'pixelRatio'];
const nativeSystemFields = ['surface', 'os', 'host', 'format', 'sampleRate', 'bufferSize'];
const reportId = /^[0-9a-f-]{36}$/;

// The system description from what the page sees, with the native side's fields merged over it.
export function systemDescription({ win = globalThis.window, nav = globalThis.navigator, surface = 'plugin', sampleRate = 48000, native = {}, homes = [] } = {}) {
  const seen = {
    surface, os: nav?.platform, browser: nav?.userAgent, cores: nav?.hardwareConcurrency,
    width: win?.innerWidth, height: win?.innerHeight, pixelRatio: win?.devicePixelRatio, sampleRate,
  };
  for (const field of nativeSystemFields) if (isJsonObject(native) && Object.hasOwn(native, field)) seen[field] = native[field];
  const system = {};
  for (const field of systemTexts) if (typeof seen[field] === 'string') system[field] = cleanText(seen[field], { homes }).slice(0, 160);
  for (const field of systemNumbers) {
    const v = seen[field];
    if (typeof v === 'number' && Number.isFinite(v) && v >= 0 && v < 1e7) system[field] = v;
  }
  return system;
}

const bodyBytes = (body) => utf8Bytes(JSON.stringify(body));

// The request body within the budget: the patch goes first, then the diagnostics, then the
// system description.
export function fitToBudget(body, budget = reportBudgetBytes) {
  const fitted = { ...body };
  for (const [field, empty] of [['patch', null], ['diagnostics', []], ['system', {}]]) {
    if (bodyBytes(fitted) <= budget) break;
    fitted[field] = empty;
  }
  return fitted;
}

/**
 * host:
 *   document()       the current patch document
 *   diagnostics      a DiagnosticsBuffer
 *   system()         the system description
 *   fetch, nav       (default the page's)
 *   site             the support service's address (default the built-in site)
 *   timers           {setTimeout, clearTimeout}
 */
export class SupportClient {
  constructor(host = {}) {
    this.host = host;
    this.fetchFn = host.fetch ?? ((...args) => globalThis.fetch(...args));
    this.timers = host.timers ?? globalThis;
  }

  offline() { return (this.host.nav ?? globalThis.navigator)?.onLine === false; }

  // Throws when context is shared and the patch cannot be reported.
  report(message, email, kind, includeContext) {
    const withContext = !!includeContext;
    return {
      schema: 1,
      kind,
      message: String(message ?? '').slice(0, maxMessageChars),
      email: String(email ?? ''),
      version: pageVersion,
      build: buildId,
      includeContext: withContext,
      patch: withContext ? buildSupportPatch(this.host.document?.()) : null,
      diagnostics: withContext ? this.host.diagnostics?.recent() ?? [] : [],
      system: withContext ? this.host.system?.() ?? {} : {},
    };
  }

  // Posts the report; resolves the report id or throws an Error with the text to show.
  async send(report, trapValue = '') {
    if (this.offline()) throw new Error(supportTexts.offline);
    const body = fitToBudget({ ...report, website: String(trapValue ?? ''), consent: false });
    const abort = new AbortController();
    const timer = this.timers.setTimeout(() => abort.abort(), sendTimeoutMs);
    let response;
    let answer;
    try {
      response = await this.fetchFn(new URL('api/support', this.host.site ?? builtInSite).href, {
        method: 'POST', credentials: 'omit', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body), signal: abort.signal,
      });
      answer = parseJsonWithinLimits(await response.text());
    } catch {
      throw new Error(this.offline() ? supportTexts.offline : supportTexts.failed);
    } finally {
      this.timers.clearTimeout(timer);
    }
    if (response.status === 429) throw new Error(supportTexts.tooMany);
    if (!response.ok || !isJsonObject(answer) || typeof answer.id !== 'string' || !reportId.test(answer.id)) throw new Error(supportTexts.failed);
    return answer.id;
  }
}
