// Runs the built page in Debian's Chromium through playwright-core, with the fake bridge object.
// The page is served from a loopback server (the built page folder plus named extra files such
// as veskmurl.wasm); each browser gets a fresh profile folder. Tests drive the page's clock with
// Playwright's clock (install before load, then runFor / fastForward).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const pageDir = process.env.VESKMURL_PAGE_DIR ?? path.resolve(here, '../../dist');
export const chromiumPath = process.env.VESKMURL_CHROMIUM ?? '/usr/bin/chromium';
const chromiumFlags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.woff2': 'font/woff2', '.wasm': 'application/wasm', '.veskmurl': 'application/json' };

// Serves files below `root` and `extra` ({name: file}) on 127.0.0.1; resolves {url, close}.
const defaultExtra = process.env.VESKMURL_WASM ? { 'veskmurl.wasm': process.env.VESKMURL_WASM } : {};

export function servePage(root = pageDir, extra = defaultExtra) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    let file = extra[name] ?? path.resolve(base, name);
    if (!extra[name] && !file.startsWith(base + path.sep)) file = null;
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  server.maxConnections = 32;
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// A browser with a fresh profile; resolves {context, close}.
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args: chromiumFlags, viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

/*
 * Opens the page with the fake bridge. Options:
 *   bridge   the fake bridge's configuration (patch, ids, powerMode, standalone, ...)
 *   storage  browser-storage entries set before the page's scripts run
 *   clock    true: the page's clock is Playwright's, driven by the test (default true)
 *   plugin   false: no bridge object (the page outside the deliverables)
 * Resolves the Playwright page once the page has started (its probe exists).
 */
export async function openPage(context, url, { bridge = {}, storage = {}, clock = true, plugin = true } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  page.errors = errors;
  await page.addInitScript(({ config, entries }) => {
    window.__fakeBridgeConfig = config;
    // Counts audio contexts made, for the check that the plug-in page never makes one.
    window.__audioContexts = 0;
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(...args) { super(...args); window.__audioContexts += 1; }
    };
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, { config: bridge, entries: storage });
  if (plugin) await page.addInitScript({ path: path.join(here, 'fakeBridge.js') });
  if (clock) await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await page.goto(url);
  for (let i = 0; i < 200; i += 1) {
    if (await page.evaluate(() => !!window.__vm_probe)) break;
    if (errors.length) throw errors[0];
    if (clock) await page.clock.runFor(50);
    else await page.waitForTimeout(50);
  }
  if (!(await page.evaluate(() => !!window.__vm_probe))) throw new Error(`the page did not start: ${errors.join('; ')}`);
  return page;
}

// Events the page sent, as [{name, payload}].
export const sentEvents = (page) => page.evaluate(() => window.__fakeBridge.sent);

// For a test file: one page server and one browser for all its tests. Resolves nothing; the
// returned object gets {server, browser} before the first test.
export function sharedBrowser() {
  const shared = {};
  before(async () => {
    shared.server = await servePage();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}
