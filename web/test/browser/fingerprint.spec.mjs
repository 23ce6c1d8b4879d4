// The render fingerprint the page's probe reports equals the native engine's for the same patch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, sharedBrowser } from './harness.mjs';
import { nativeFingerprint } from '../engine/nativeRender.mjs';

const runner = process.env.VESKMURL_NATIVE_RUNNER;
const patchFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../patches/04-rotating-sequencer.veskmurl');

const shared = sharedBrowser();

test('the page and the native engine render a patch to the same fingerprint',
  { skip: !(runner && process.env.VESKMURL_WASM) && 'the native runner or veskmurl.wasm is not named' }, async () => {
    const patch = JSON.parse(fs.readFileSync(patchFile, 'utf8'));
    const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch }, clock: false });
    await page.waitForFunction(() => window.__vm_probe.started);
    const exported = await page.evaluate(() => window.__vm_probe.exportDocument());
    const inPage = await page.evaluate(() => window.__vm_probe.fingerprint({ seconds: 2 }));
    const native = nativeFingerprint(runner, exported, { seconds: 2 });
    assert.ok(native.peak > 0.001, 'the patch sounds');
    assert.deepEqual(inPage, native);
    assert.deepEqual(nativeFingerprint(runner, patch, { seconds: 2 }), native, 'the export plays as the file does');
    await page.close();
  });
