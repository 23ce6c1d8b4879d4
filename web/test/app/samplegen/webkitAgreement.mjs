// The sample generator in JavaScriptCore, the engine of the embedded browser, gives the same
// waves as in Node's V8: the generator's modules are joined into one classic script, run by the
// jsc_eval helper (VESKMURL_JSC_EVAL), and both engines' checksums of every seventh sound number
// are compared.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const entry = path.resolve(here, '../../../src/app/samplegen/generator.js');
const jscEval = process.env.VESKMURL_JSC_EVAL;

/** The module and its relative imports, dependencies first, as one script without import/export. */
function classicScript(file, seen = new Set()) {
  if (seen.has(file)) return '';
  seen.add(file);
  const text = fs.readFileSync(file, 'utf8');
  let out = '';
  for (const [, specifier] of text.matchAll(/^import[\s\S]*?from '(\.[^']+)';$/gm)) out += classicScript(path.resolve(path.dirname(file), specifier), seen);
  return `${out}\n${text.replace(/^import[\s\S]*?from '[^']+';$/gm, '').replace(/^export (?=const|function|class|let)/gm, '')}`;
}

const checksums = `
(function () {
  const fnv = (data) => { const b = new Uint8Array(data.buffer); let h = 0x811c9dc5; for (let i = 0; i < b.length; i++) { h ^= b[i]; h = Math.imul(h, 16777619) >>> 0; } return h.toString(16); };
  const out = [];
  for (let s = 1; s <= 999; s += 7) out.push(s + ':' + fnv(generateWave({ sound: s, sampleRate: 48000 }).data));
  return out.join(' ');
})();`;

test('JavaScriptCore and V8 make the same waves', { skip: jscEval ? false : 'VESKMURL_JSC_EVAL is not set' }, () => {
  const script = classicScript(entry) + checksums;
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vm-jsc-')), 'generator.js');
  fs.writeFileSync(file, script);
  const inJsc = execFileSync(jscEval, [file], { encoding: 'utf8' }).trim();
  const inNode = String((0, eval)(script));
  assert.equal(inNode.split(' ').length, 143);
  assert.deepEqual(inJsc.split(' '), inNode.split(' '));
});
