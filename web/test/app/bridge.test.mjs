// The bridge client's own rules with a recording backend and hand-driven timers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BridgeClient, connectionKeys, viewText } from '../../src/app/bridge.js';
import { makeTimers } from './scene/fixture.mjs';

function makeBridge(page = {}) {
  const sent = [];
  const listeners = new Map();
  const backend = {
    emitEvent: (name, payload) => sent.push({ name, payload }),
    addEventListener: (name, fn) => listeners.set(name, fn),
  };
  const timers = makeTimers();
  const winListeners = new Map();
  const win = { innerWidth: 800, innerHeight: 600, devicePixelRatio: 2, addEventListener: (n, fn) => winListeners.set(n, fn) };
  const bridge = new BridgeClient({ backend, page, timers, win, doc: null });
  bridge.start();
  const receive = (name, payload) => listeners.get(name)?.(payload);
  return { bridge, sent, receive, timers, win: winListeners, names: () => sent.map((e) => e.name) };
}

test('statistics go out every 5 s with frames and snapshots per second', () => {
  const { bridge, sent, timers, receive } = makeBridge();
  for (let i = 0; i < 300; i += 1) {
    timers.advance(1000 / 60);
    bridge.frame();
    if (i % 2 === 0) receive('vm_snapshot', {});
  }
  const stats = sent.filter((e) => e.name === 'vm_stats');
  assert.equal(stats.length, 1);
  assert.deepEqual(stats[0].payload, { fps: 60, snapshots: 30, w: 800, h: 600, dpr: 2 });
});

test('the value follower asks at start, and again on focus at most once a second', () => {
  const { bridge, names, timers, win, receive } = makeBridge({ redraw: () => {} });
  assert.deepEqual(names(), ['vm_hello', 'vm_get', 'vm_samplesHello']);
  win.get('focus')();
  timers.advance(1000);
  win.get('focus')();
  win.get('focus')();
  assert.equal(names().filter((n) => n === 'vm_get').length, 2);
  assert.equal(bridge.usageStats.get(), true);
  receive('vm_values', { usageStats: 0, other: 1 });
  assert.equal(bridge.usageStats.get(), false);
  bridge.usageStats.set(1);
  assert.deepEqual(names().at(-1), 'vm_analytics');
});

test('an answer whose request timed out is ignored; a patch file without a request opens as new', async () => {
  const opened = [];
  const { bridge, timers, receive } = makeBridge({ on: { vm_patchFile: (p) => opened.push(p.name) } });
  const read = bridge.request('vm_patchRead', { path: '/x' });
  timers.advance(10000);
  assert.equal(await read, null);
  receive('vm_patchFile', { req: 1, name: 'late' });
  receive('vm_patchFile', { name: 'dropped' });
  const answered = bridge.request('vm_patchRead', { path: '/y' });
  receive('vm_patchFile', { req: 2, name: 'answer' });
  assert.equal((await answered).name, 'answer');
  assert.deepEqual(opened, ['late', 'dropped']);
});

test('payloads that are not objects are dropped; a snapshot names keys only when all ids are known', () => {
  const { receive } = makeBridge();
  for (const payload of [null, 3, 'text', [1]]) receive('vm_snapshot', payload);
  const keys = new Map([[1, 'a'], [2, 'b']]);
  assert.deepEqual(connectionKeys(Uint32Array.from([1, 2, 2, 1]), (id) => keys.get(id)), [['a', 'b'], ['b', 'a']]);
  assert.equal(connectionKeys(Uint32Array.from([1, 3]), (id) => keys.get(id)), null);
  assert.equal(viewText({ x: 1.23456, y: -0.0004, zoom: 2 }), '{"x":1.235,"y":0,"zoom":2}');
});

test('while Stage 7 is open its snapshots are drawn, top-level ones dropped, and no order is sent', async () => {
  const { makeScene } = await import('./scene/fixture.mjs');
  const { scene } = makeScene();
  scene.loadDocument({ blocks: [{ id: 'i', type: 'source.tone' }, { id: 'j', type: 'fx.filter' }] }, { i: 1, j: 2 });
  const { bridge, receive, names } = makeBridge({ scene });
  scene.openStageId = 7;
  receive('vm_snapshot', { connections: [1, 2] });
  assert.equal(bridge.snapshotsReceived, 0);
  receive('vm_snapshot', { view: 7, connections: [1, 2] });
  assert.equal(bridge.snapshotsReceived, 1);
  assert.deepEqual(scene.connectionOrder, [['i', 'j']]);
  assert.equal(names().includes('vm_connectionOrder'), false);
});

test('support system info merges own fields only', () => {
  const { bridge, receive } = makeBridge();
  receive('vm_supportSystem', JSON.parse('{"os":"Linux","__proto__":{"polluted":true}}'));
  receive('vm_supportSystem', { format: 'VST3' });
  assert.deepEqual(bridge.supportSystem, { os: 'Linux', format: 'VST3' });
  assert.equal(bridge.supportSystem.polluted, undefined);
});

test('the Stage contents of an applied patch are not echoed back by the next edit', async () => {
  const { makeScene } = await import('./scene/fixture.mjs');
  const { scene, sent, timers } = makeScene();
  const { receive } = makeBridge({ scene });
  const patch = {
    blocks: [{ id: 's', type: 'source.stage' }, { id: 't', type: 'source.tone' }],
    macros: [{ block: 's', blocks: [{ id: 'i', type: 'source.tone', extra: 1 }] }, { block: 'gone', blocks: [] }],
  };
  receive('vm_patch', { patch: JSON.stringify(patch), ids: { s: 1, t: 2 } });
  scene.moveBlock(2, 5, 5);
  timers.advance(100);
  assert.deepEqual(sent.events.filter((e) => e.name === 'vm_macros'), []);
  scene.macros.get('s').blocks.push({ id: 'j', type: 'fx.filter' });
  scene.moveBlock(2, 6, 5);
  timers.advance(100);
  assert.equal(sent.events.filter((e) => e.name === 'vm_macros').length, 1);
});

test('vm_ready names the usage endpoint on the site base, which the page global may move', async () => {
  const { makeScene } = await import('./scene/fixture.mjs');
  const { scene } = makeScene();
  const { bridge, sent, receive } = makeBridge({ scene });
  receive('vm_patch', { patch: '{"blocks":[]}' });
  bridge.win.__vm_pluginSite = 'https://site.test/base/';
  receive('vm_patch', { patch: '{"blocks":[]}' });
  const ready = sent.filter((e) => e.name === 'vm_ready').map((e) => e.payload.events);
  assert.deepEqual(ready, ['https://veskmurl.example/api/events', 'https://site.test/base/api/events']);
});
