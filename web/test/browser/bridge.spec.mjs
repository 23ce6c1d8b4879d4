// The bridge client in the page: view sync, request time-outs on the page's clock, snapshots and
// the connection order.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, sentEvents, sharedBrowser } from './harness.mjs';

const shared = sharedBrowser();

const blocks = [
  { id: 'a', type: 'source.tone', x: 0, y: 0 },
  { id: 'f', type: 'fx.filter', x: 3, y: 0 },
  { id: 's', type: 'source.stage', x: 0, y: 8 },
];
const ids = { a: 1, f: 2, s: 7 };

async function started(options = {}) {
  const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { version: 2, blocks }, ids, ...options } });
  await page.clock.runFor(100);
  assert.equal(await page.evaluate(() => window.__vm_probe.started), true);
  return page;
}

const named = async (page, name) => (await sentEvents(page)).filter((e) => e.name === name).map((e) => e.payload);

describe('bridge client', () => {
  test('a pan that rests sends exactly one vm_view; panning back to it sends nothing', async () => {
    const page = await started();
    await page.clock.runFor(2000);
    const initial = await named(page, 'vm_view');
    for (let i = 1; i <= 5; i += 1) {
      await page.evaluate((x) => window.__vm_probe.renderer.setView(1.25, { x, y: -2.00049 }), i * 3.3333);
      await page.clock.runFor(200);
    }
    await page.clock.runFor(1000);
    const views = (await named(page, 'vm_view')).slice(initial.length);
    assert.deepEqual(views, [{ x: 16.667, y: -2, zoom: 1.25 }]);
    await page.evaluate(() => window.__vm_probe.renderer.setView(1, { x: 0, y: 0 }));
    await page.clock.runFor(200);
    await page.evaluate(() => window.__vm_probe.renderer.setView(1.25, { x: 16.6665, y: -2 }));
    await page.clock.runFor(3000);
    assert.equal((await named(page, 'vm_view')).length, initial.length + 1);
    await page.close();
  });

  test('a patch list answer after 11 s is ignored; a save answer after 20 minutes completes', async () => {
    const page = await started();
    await page.evaluate(() => {
      window.__answers = {};
      window.__vm_probe.request('vm_patchList', {}).then((a) => { window.__answers.list = a; });
      window.__vm_probe.request('vm_patchSave', { title: 'T', name: 'T' }).then((a) => { window.__answers.save = a; });
    });
    const [list] = await named(page, 'vm_patchList');
    const [save] = await named(page, 'vm_patchSave');
    assert.deepEqual([list.req, save.req], [1, 2]);
    await page.clock.runFor(11000);
    await page.evaluate((req) => window.__fakeBridge.send('vm_patchList', { req, items: [{ name: 'late', path: '/p', modified: 1 }] }), list.req);
    await page.clock.runFor(20 * 60 * 1000 - 11000);
    await page.evaluate((req) => window.__fakeBridge.send('vm_patchSaved', { req, ok: true, path: '/p/T.veskmurl' }), save.req);
    await page.clock.runFor(10);
    const answers = await page.evaluate(() => window.__answers);
    assert.equal(answers.list, null);
    assert.deepEqual(answers.save, { req: 2, ok: true, path: '/p/T.veskmurl' });
    assert.equal(await page.evaluate(() => window.__vm_probe.pendingRequests()), 0);
    await page.close();
  });

  test('snapshots for another view are dropped; a known connection list sets the order once', async () => {
    const page = await started();
    await page.evaluate(() => {
      window.__fakeBridge.send('vm_snapshot', { view: 7, connections: [1, 2] });
      window.__fakeBridge.send('vm_snapshot', { view: 0, connections: [1, 2, 9, 1] });
    });
    assert.deepEqual(await page.evaluate(() => window.__vm_probe.connectionOrder()), []);
    assert.deepEqual(await named(page, 'vm_connectionOrder'), []);
    await page.evaluate(() => {
      window.__fakeBridge.send('vm_snapshot', { connections: [1, 2] });
      window.__fakeBridge.send('vm_snapshot', { view: 0, connections: [1, 2] });
    });
    assert.deepEqual(await named(page, 'vm_connectionOrder'), [{ order: [['a', 'f']] }]);
    assert.deepEqual(await page.evaluate(() => window.__vm_probe.scene.host.connectedIds(2)), [1]);
    await page.close();
  });

  test('an unsolicited patch file and parameter values reach the page with their types checked', async () => {
    const page = await started();
    await page.evaluate(() => {
      window.__fakeBridge.send('vm_paramValues', { values: [{ id: 2, param: 'frequency', value: 900 }, { id: 2, param: 'Q', value: 'x' }, 'junk'] });
      window.__fakeBridge.send('vm_hostState', { mode: 2, playing: true });
    });
    const state = await page.evaluate(() => ({
      params: window.__vm_probe.blocks().find((b) => b.key === 'f').params,
      mode: window.__vm_probe.scene.powerMode,
      powered: window.__vm_probe.scene.worldPowered,
    }));
    assert.deepEqual(state, { params: { frequency: 900 }, mode: 2, powered: true });
    await page.close();
  });

  test('links open through the native side, over the encrypted scheme', async () => {
    const page = await started();
    const result = await page.evaluate(() => window.open('http://example.org/a'));
    assert.equal(result, null);
    assert.deepEqual(await named(page, 'vm_openUrl'), [{ url: 'https://example.org/a' }]);
    await page.close();
  });
});
