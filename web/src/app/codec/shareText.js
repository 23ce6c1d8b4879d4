// Share-link texts: "p" and the base64url of the raw DEFLATE of a document's UTF-8 JSON text;
// and the links made from them or from a site patch id.
import { decodeBase64Url, encodeBase64Url } from './base64url.js';
import { compressRaw, inflateRawLimited } from './deflateRaw.js';
import { isJsonObject, parseJsonWithinLimits } from './jsonLimits.js';
import { patchFormat, readDocumentObject } from './patchText.js';

/** The longest share text read (characters); a longer link is refused. */
export const maxShareTextLength = 1024 * 1024;
/** The most bytes a share text may inflate to. */
export const maxShareDocumentBytes = 16 * 1024 * 1024;

/** The share-link text of `document`. */
export async function encodeShareText(document, options) {
  const bytes = new TextEncoder().encode(JSON.stringify(document));
  return `p${encodeBase64Url(await compressRaw(bytes, options))}`;
}

/** The document of a share-link text, or null when it is not a readable one. Never throws. */
export async function decodeShareText(text, options) {
  try {
    if (typeof text !== 'string' || !text.startsWith('p') || text.length > maxShareTextLength) return null;
    const packed = decodeBase64Url(text.slice(1));
    if (packed === null) return null;
    const bytes = await inflateRawLimited(packed, maxShareDocumentBytes, options);
    if (bytes === null) return null;
    const document = parseJsonWithinLimits(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    // Read like any patch text (a blocks array, blocks with a type), so a link cannot hand the
    // scene a document that a file with the same text would not.
    return isJsonObject(document) && document.format === patchFormat ? readDocumentObject(document) : null;
  } catch {
    return null;
  }
}

/** True for a site patch id: ten letters or digits, not starting with "p" (that is a share text). */
export function isSitePatchId(text) {
  return typeof text === 'string' && /^[0-9A-Za-oq-z][0-9A-Za-z]{9}$/.test(text);
}

/** The link to a share text or a site patch id, titled. */
export function shareLink(siteBase, textOrId, title) {
  return `${siteBase}?c=${textOrId}&t=${encodeURIComponent(title)}`;
}

export const audioNotInLinkWarning =
  "Note: Recorder recordings and your own audio samples aren't saved in the link. To share audio, download a recording from its options panel or use samples from Freesound.";

/** True when the document holds audio that a share link cannot carry (recordings, local files). */
export function holdsAudioNotInLink(document) {
  const levels = [document?.blocks, ...(Array.isArray(document?.macros) ? document.macros.map((m) => m?.blocks) : [])];
  return levels.some((blocks) => Array.isArray(blocks) && blocks.some((b) =>
    b?.type === 'source.recorder' || (typeof b?.params?.track === 'string' && b.params.track.startsWith('file:'))));
}
