// Cleaning of texts that leave the machine in a support report (diagnostics and the system
// description): addresses, user folders, credentials, sample names and e-mail addresses are
// replaced by placeholders.
import { accountTokenPrefix } from './accountKey.js';

export const nonTextDiagnostic = '[non-text diagnostic]';
const inputLimit = 4096;
const outputLimit = 512;
const end = String.raw`[^\s"'<>]*`;
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const accountKeys = new RegExp(`${escape(accountTokenPrefix)}[A-Za-z0-9_-]{20,64}`, 'g');
const urls = new RegExp(String.raw`\b(?:https?|file|blob|data):${end}`, 'gi');
const drivePaths = new RegExp(String.raw`\b[A-Za-z]:[\\/]${end}`, 'g');
const userPaths = new RegExp(String.raw`(^|[\s"'(=:,\[])/(?:Users|home|root|tmp|private|var|Volumes|run/user)(?=/|\b)${end}`, 'g');
const bearer = /\bbearer\s+[^\s"',;]+/gi;
const namedSecrets = /\b(?:token|password|secret|authorization|api_key|api-key)\s*[=:]\s*[^\s"',;&]+/gi;
const samples = /[^\s"'<>/\\]+\.(?:wav|mp3|aiff?|flac|ogg|m4a|caf)\b/gi;
const emails = /[^\s@"'<>]+@[^\s@"'<>]+\.[^\s@"'<>]+/g;
// eslint-disable-next-line no-control-regex
const controls = /[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g;

// `homes`: the user's own home folders, replaced wherever they appear.
export function cleanText(value, { homes = [] } = {}) {
  if (typeof value !== 'string') return nonTextDiagnostic;
  let text = value.slice(0, inputLimit).replace(accountKeys, '[credential]').replace(urls, '[url]');
  for (const home of homes) {
    if (typeof home === 'string' && home.length > 1) text = text.replace(new RegExp(`${escape(home)}${end}`, 'g'), '[path]');
  }
  return text
    .replace(drivePaths, '[path]')
    .replace(userPaths, '$1[path]')
    .replace(bearer, '[credential]')
    .replace(namedSecrets, '[credential]')
    .replace(samples, '[sample]')
    .replace(emails, '[email]')
    .replace(controls, '')
    .slice(0, outputLimit);
}
