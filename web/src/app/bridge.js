// The bridge client: the page's one end of the channel to the native side, and the only module
// that touches window.__JUCE__.backend. Every event name both ways is listed once below. Incoming
// payloads are checked field by field here; a payload of another shape is dropped or read with
// defaults, so the rest of the page only ever sees well-typed values.
import { worldPowerCommand } from '../engine/commands.js';

// Events the page sends.
export const PageEvent = Object.freeze({
  commands: 'vm_commands', hello: 'vm_hello', get: 'vm_get', samplesHello: 'vm_samplesHello', ready: 'vm_ready',
  view: 'vm_view', stats: 'vm_stats', connectionOrder: 'vm_connectionOrder', analytics: 'vm_analytics',
  stageView: 'vm_stageView', labels: 'vm_labels', macros: 'vm_macros', dropTarget: 'vm_dropTarget',
  automation: 'vm_automation', learnCC: 'vm_learnCC', patchList: 'vm_patchList', patchRead: 'vm_patchRead',
  patchSave: 'vm_patchSave', patchDelete: 'vm_patchDelete', patchPick: 'vm_patchPick', patchApply: 'vm_patchApply',
  openUrl: 'vm_openUrl', powerMode: 'vm_powerMode', pickFile: 'vm_pickFile', loadUrl: 'vm_loadUrl',
  sampleData: 'vm_sampleData', record: 'vm_record', reveal: 'vm_reveal', accountSave: 'vm_accountSave',
  accountClear: 'vm_accountClear', supportSmoke: 'vm_supportSmoke', share: 'vm_share',
});

// Events the native side sends.
export const NativeEvent = Object.freeze({
  patch: 'vm_patch', paramValues: 'vm_paramValues', hostState: 'vm_hostState', ccLearned: 'vm_ccLearned',
  account: 'vm_account', sampleInfo: 'vm_sampleInfo', dropAt: 'vm_dropAt', snapshot: 'vm_snapshot',
  values: 'vm_values', supportSystem: 'vm_supportSystem', patchList: 'vm_patchList', patchSaved: 'vm_patchSaved',
  patchFile: 'vm_patchFile', patchDeleted: 'vm_patchDeleted', keysLost: 'vm_keysLost',
});

export const requestTimeoutMs = 10000;
export const patchSaveTimeoutMs = 1800000;
export const viewPollMs = 500;
export const statsPeriodMs = 5000;
const valuesAskGapMs = 1000;

// The site's address: the page global __vm_pluginSite when set, else the built-in one.
// The built-in address is a build setting (VESKMURL_SITE when the page is built).
/* global __VM_BUILT_IN_SITE__ */
export const builtInSite = typeof __VM_BUILT_IN_SITE__ === 'string' && __VM_BUILT_IN_SITE__ ? __VM_BUILT_IN_SITE__ : 'https://veskmurl.example/';
export const siteBase = (win = globalThis.window) => (typeof win?.__vm_pluginSite === 'string' && win.__vm_pluginSite) || builtInSite;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const int = (v, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? Math.trunc(v) : fallback);
const text = (v, fallback = '') => (typeof v === 'string' ? v : fallback);
const numbers = (v) => (Array.isArray(v) ? v.map((x) => num(x, 0)) : []);

// The arrays of a snapshot as typed arrays; missing arrays are empty.
export function readSnapshot(payload) {
  return {
    view: int(payload.view, 0),
    particles: Float32Array.from(numbers(payload.particles)),
    connections: Uint32Array.from(numbers(payload.connections).map((v) => v >>> 0)),
    powered: Uint32Array.from(numbers(payload.powered).map((v) => v >>> 0)),
    beams: Float32Array.from(numbers(payload.beams)),
    playheads: Float32Array.from(numbers(payload.playheads)),
    monitors: Float32Array.from(numbers(payload.monitors)),
  };
}

// Key pairs of a flat id pair list, or null when any id is unknown.
export function connectionKeys(pairs, keyOfId) {
  const order = [];
  for (let i = 0; i + 1 < pairs.length; i += 2) {
    const from = keyOfId(pairs[i]);
    const to = keyOfId(pairs[i + 1]);
    if (from == null || to == null) return null;
    order.push([from, to]);
  }
  return order;
}

// The view as the native side stores it: pan and zoom rounded to a thousandth.
export function viewText(view) {
  const r = (v) => Math.round(num(v) * 1000) / 1000;
  return JSON.stringify({ x: r(view.x), y: r(view.y), zoom: r(view.zoom) });
}

/*
 * The page supplies what the listeners act on (every member optional):
 *   scene            the scene model: loadDocument, blockById, keyOfId, setConnections, applyParamValues,
 *                    rememberMacrosText, setStageIds, connectionOrder, setConnectionOrder, openStageId
 *   mainScene        MainScene: hostPower, setHostState, setPlayheads, setLevelDb
 *   renderer         setConnections, setPowered, setBeams, setParticles, setOpenGates, redraw
 *   on               handlers of other page parts by native event name (vm_account, vm_sampleInfo,
 *                    vm_dropAt, vm_ccLearned, vm_keysLost, unsolicited vm_patchFile, ...), and
 *                    `patchApplied(payload, document)` for the pending open or insert and automation
 *   view()           the current view {x, y, zoom}
 *   redraw()
 */
export class BridgeClient {
  constructor({ backend, page = {}, timers = globalThis, win = globalThis.window, doc = globalThis.document }) {
    this.backend = backend;
    this.page = page;
    this.timers = timers;
    this.win = win;
    this.doc = doc;
    this.nextReq = 0;
    this.pending = new Map();
    this.lastPolledView = null;
    this.lastSentView = null;
    this.frames = 0;
    this.snapshotsCounted = 0;
    this.statsStart = this.now();
    this.started = false;
    this.snapshotsReceived = 0;
    this.lastConnections = new Uint32Array(0);
    this.lastPowered = new Uint32Array(0);
    this.beamCount = 0;
    this.particleCount = 0;
    this.monitors = new Map();
    this.followers = new Map();
    this.lastAsk = -Infinity;
    this.supportSystem = {};
    this.standalone = false;
    this.usageStatsOn = true;
    this.usageStats = {
      get: () => this.usageStatsOn,
      set: (on) => {
        this.usageStatsOn = !!on;
        this.emit(PageEvent.analytics, { on: !!on });
      },
    };
    this.follow('usageStats', (value) => {
      this.usageStatsOn = !!value;
      this.page.redraw?.();
    });
  }

  now() { return this.timers.performance?.now?.() ?? Date.now(); }

  emit(name, payload = {}) { this.backend.emitEvent(name, payload); }

  // The command sink's two entry points. The scene path addresses the scene shown: while a Stage
  // is open each command names that Stage.
  sendCommands(commands) {
    if (Array.isArray(commands) && commands.length > 0) this.emit(PageEvent.commands, { commands });
  }

  sendSceneCommands(commands) {
    const stage = this.page.scene?.openStageId ?? 0;
    this.sendCommands(stage ? commands.map((c) => ({ ...c, stage })) : commands);
  }

  // Sends `name` with the next "req"; resolves the answer payload, or null after `timeoutMs`.
  request(name, payload = {}, timeoutMs = name === PageEvent.patchSave ? patchSaveTimeoutMs : requestTimeoutMs) {
    this.nextReq += 1;
    const req = this.nextReq;
    return new Promise((resolve) => {
      const timer = this.timers.setTimeout(() => {
        this.pending.delete(req);
        resolve(null);
      }, timeoutMs);
      this.pending.set(req, { resolve, timer });
      this.emit(name, { ...payload, req });
    });
  }

  // True when the answer matched a waiting request.
  answer(payload) {
    const req = int(payload.req, 0);
    const waiting = this.pending.get(req);
    if (!waiting) return false;
    this.timers.clearTimeout(waiting.timer);
    this.pending.delete(req);
    waiting.resolve(payload);
    return true;
  }

  follow(key, callback) { this.followers.set(key, callback); }

  askValues(force = false) {
    if (this.followers.size === 0) return;
    const now = this.now();
    if (!force && now - this.lastAsk < valuesAskGapMs) return;
    this.lastAsk = now;
    this.emit(PageEvent.get, { keys: [...this.followers.keys()] });
  }

  start() {
    this.doc?.getElementById?.('start')?.remove();
    for (const [name, handler] of this.listenerTable()) {
      this.backend.addEventListener(name, (payload) => {
        if (isObject(payload)) handler(payload);
      });
    }
    this.doc?.addEventListener?.('visibilitychange', () => {
      if (this.doc.visibilityState === 'visible') this.askValues();
    });
    this.win?.addEventListener?.('focus', () => this.askValues());
    this.timers.setInterval(() => this.pollView(), viewPollMs);
    this.emit(PageEvent.hello, {});
    this.askValues(true);
    this.emit(PageEvent.samplesHello, {});
  }

  listenerTable() {
    const on = (name) => (payload) => this.page.on?.[name]?.(payload);
    return [
      [NativeEvent.patch, (p) => this.applyPatch(p)],
      [NativeEvent.paramValues, (p) => this.applyParamValues(p)],
      [NativeEvent.hostState, (p) => {
        this.page.mainScene?.setHostState(int(p.mode, 1), !!p.playing);
        this.page.redraw?.();
      }],
      [NativeEvent.ccLearned, (p) => this.page.on?.vm_ccLearned?.({ slot: int(p.slot), cc: int(p.cc) })],
      [NativeEvent.account, on(NativeEvent.account)],
      [NativeEvent.sampleInfo, on(NativeEvent.sampleInfo)],
      [NativeEvent.dropAt, (p) => this.page.on?.vm_dropAt?.({ x: int(p.x), y: int(p.y), token: int(p.token, -1) })],
      [NativeEvent.snapshot, (p) => this.applySnapshot(p)],
      [NativeEvent.values, (p) => {
        for (const [key, value] of Object.entries(p)) this.followers.get(key)?.(value);
      }],
      [NativeEvent.supportSystem, (p) => {
        // Own fields only: a "__proto__" key in the text must not become the object's prototype.
        for (const [key, value] of Object.entries(p)) if (key !== '__proto__') this.supportSystem[key] = value;
      }],
      [NativeEvent.patchList, (p) => this.answer(p)],
      [NativeEvent.patchSaved, (p) => this.answer(p)],
      [NativeEvent.patchDeleted, (p) => this.answer(p)],
      [NativeEvent.patchFile, (p) => {
        if (!this.answer(p)) this.page.on?.vm_patchFile?.(p);
      }],
      [NativeEvent.keysLost, on(NativeEvent.keysLost)],
    ];
  }

  // Host flags first; a "patch" text that is not a JSON object leaves the scene as it was and
  // sends no vm_ready.
  applyPatch(payload) {
    const { scene, mainScene } = this.page;
    this.standalone = !!payload.standalone;
    if (mainScene) {
      mainScene.hostPower = !this.standalone;
      mainScene.setHostState(int(payload.powerMode, 1), !!payload.hostPlaying);
    }
    let document;
    try {
      document = JSON.parse(text(payload.patch, ''));
    } catch (err) {
      console.warn('VeskMurl: vm_patch carries no readable patch:', err.message);
      return false;
    }
    if (!isObject(document)) {
      console.warn('VeskMurl: vm_patch carries no patch object');
      return false;
    }
    const ids = {};
    if (isObject(payload.ids)) {
      for (const [key, id] of Object.entries(payload.ids)) if (Number.isInteger(id) && id > 0) ids[key] = id;
    }
    scene?.loadDocument(document, ids);
    if (isObject(payload.innerIds)) {
      for (const [stageKey, map] of Object.entries(payload.innerIds)) {
        if (!isObject(map)) continue;
        const inner = {};
        for (const [key, id] of Object.entries(map)) if (Number.isInteger(id) && id > 0) inner[key] = id;
        scene?.setStageIds(stageKey, inner);
      }
    }
    // What the Stage contents sync would send now counts as sent: the native side has it.
    scene?.rememberMacrosText(JSON.stringify(scene.exportMacros()));
    this.page.on?.patchApplied?.(payload, document);
    const first = !this.started;
    this.started = true;
    this.emit(PageEvent.ready, {
      blocks: scene?.blockCount ?? 0,
      supportSystem: this.supportSystem,
      events: new URL('api/events', siteBase(this.win)).href,
    });
    if (first) this.sendStartupPower(int(payload.powerMode, 1));
    return true;
  }

  // The start-up world power follows the native side's power mode: on in mode 1, off in mode 0,
  // and nothing while the host transport decides (mode 2).
  sendStartupPower(mode) {
    if (mode === 1 || mode === 0) this.sendCommands([worldPowerCommand(mode === 1)]);
  }

  applyParamValues(payload) {
    if (!Array.isArray(payload.values)) return;
    const values = [];
    for (const v of payload.values) {
      if (!isObject(v) || typeof v.param !== 'string' || typeof v.value !== 'number') continue;
      values.push({ id: int(v.id), param: v.param, value: v.value });
    }
    this.page.scene?.applyParamValues(values);
  }

  applySnapshot(payload) {
    const scene = this.page.scene;
    const snapshot = readSnapshot(payload);
    if (snapshot.view !== (scene?.openStageId ?? 0)) return false;
    this.snapshotsReceived += 1;
    this.snapshotsCounted += 1;
    this.particleCount = snapshot.particles.length / 3;
    this.beamCount = snapshot.beams.length / 4;
    this.page.mainScene?.setLevelDb(20 * Math.log10(1e-5));
    this.lastConnections = snapshot.connections;
    this.lastPowered = snapshot.powered;
    const renderer = this.page.renderer;
    renderer?.setConnections(snapshot.connections);
    if (scene) {
      scene.setConnections(snapshot.connections);
      const order = connectionKeys(snapshot.connections, (id) => scene.keyOfId(id));
      if (order) {
        const before = JSON.stringify(scene.connectionOrder);
        scene.setConnectionOrder(order);
        if (!scene.openStageId && JSON.stringify(order) !== before) this.emit(PageEvent.connectionOrder, { order });
      }
    }
    renderer?.setPowered(snapshot.powered);
    renderer?.setBeams(snapshot.beams);
    renderer?.setParticles(snapshot.particles);
    this.page.mainScene?.setPlayheads(snapshot.playheads);
    this.monitors.clear();
    const openGates = [];
    for (let i = 0; i + 4 < snapshot.monitors.length; i += 5) {
      const id = snapshot.monitors[i];
      const values = snapshot.monitors.slice(i + 1, i + 5);
      this.monitors.set(id, values);
      if (values[0] === 1 && scene?.blockById(id)?.type === 'power.gate') openGates.push(id);
    }
    renderer?.setOpenGates(openGates);
    return true;
  }

  // A view is sent once it rested for one poll and differs from the last one sent.
  pollView() {
    try {
      if (!this.started || this.page.scene?.openStageId) return;
      const current = viewText(this.page.view?.() ?? { x: 0, y: 0, zoom: 1 });
      const rested = current === this.lastPolledView;
      this.lastPolledView = current;
      if (!rested || current === this.lastSentView) return;
      this.lastSentView = current;
      this.emit(PageEvent.view, JSON.parse(current));
    } catch (err) {
      // A poll that fails is tried again at the next one.
    }
  }

  // Called on every animation frame.
  frame() {
    this.frames += 1;
    const now = this.now();
    const seconds = (now - this.statsStart) / 1000;
    if (seconds * 1000 < statsPeriodMs) return;
    this.emit(PageEvent.stats, {
      fps: Math.round(this.frames / seconds),
      snapshots: Math.round(this.snapshotsCounted / seconds),
      w: this.win?.innerWidth ?? 0,
      h: this.win?.innerHeight ?? 0,
      dpr: this.win?.devicePixelRatio ?? 1,
    });
    this.frames = 0;
    this.snapshotsCounted = 0;
    this.statsStart = now;
  }

  // In plug-in mode links open in the system browser; plain web addresses go over the encrypted
  // scheme. True once the native side was asked to open one.
  openUrl(url) {
    const address = String(url ?? '').replace(/^http:\/\//i, 'https://');
    if (address === '') return false;
    this.emit(PageEvent.openUrl, { url: address });
    return true;
  }
}

// The bridge object of the embedded browser, or null outside the deliverables.
export function findBackend(win = globalThis.window) {
  return win?.__JUCE__?.backend ?? null;
}
