// Writes NOTICE.txt: the credits, then the licence of every package that ships inside the page
// (the production dependencies of package-lock.json, in lock-file order).
// usage: node make-notice.js OUTPUT
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function licenceText(dir) {
  const file = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(f));
  return file ? readFileSync(path.join(dir, file), 'utf8').trim() : null;
}

const out = process.argv[2];
if (!out) {
  console.error('usage: node make-notice.js OUTPUT');
  process.exit(1);
}
const lock = JSON.parse(readFileSync(path.join(webRoot, 'package-lock.json'), 'utf8'));
const parts = [readFileSync(path.join(webRoot, 'notice-credits.txt'), 'utf8').trim()];
for (const [where, entry] of Object.entries(lock.packages)) {
  if (!where || entry.dev || entry.optional) continue;
  const dir = path.join(webRoot, where);
  if (!existsSync(dir)) continue;
  const name = where.replace(/^.*node_modules\//, '');
  const text = licenceText(dir) ?? `Licensed under ${entry.license ?? 'the terms in its package'}.`;
  parts.push(`${'-'.repeat(72)}\n${name} ${entry.version} (${entry.license ?? 'see below'})\n\n${text}`);
}
writeFileSync(out, `${parts.join('\n\n')}\n`);
