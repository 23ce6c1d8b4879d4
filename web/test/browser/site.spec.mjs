// The site client and the feedback form in the page, against the fake site on loopback.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { builtInSite } from '../../src/app/bridge.js';
import { openPage, sharedBrowser } from './harness.mjs';
import { startFakeSite } from '../site/fakeSite.mjs';

const shared = sharedBrowser();
const key = `vmk_${'p'.repeat(32)}`;
const reportId = '0123abcd-0000-4000-8000-00000000abcd';
let site;

let routed = null;

// Once per file, after the shared browser exists: the site override and the support route.
async function routeSite() {
  const context = shared.browser.context;
  await context.addInitScript((base) => { window.__vm_pluginSite = base; }, site.base);
  // Support reports always go to the built-in address: carry them to the fake site.
  await context.route(`${builtInSite}**`, async (route) => {
    const response = await route.fetch({ url: route.request().url().replace(builtInSite, site.base) });
    await route.fulfill({ response });
  });
}

before(async () => { site = await startFakeSite(); });
after(() => site.close());
beforeEach(() => {
  site.requests.length = 0;
  site.route('GET /api/me/patches', { body: { patches: [{ id: 'a123456789', title: 'Mine', updated: 1 }] } });
  site.route('POST /api/support', { body: { id: reportId } });
});

async function started(bridge = {}) {
  routed ??= routeSite();
  await routed;
  const page = await openPage(shared.browser.context, shared.server.url, { bridge, clock: false });
  await page.waitForFunction(() => window.__vm_probe.started);
  return page;
}

describe('site client in the page', () => {
  test('a stored account key from the native side fetches the owned patches', async () => {
    const page = await started({ account: { key, handle: 'ann' } });
    await page.waitForFunction(() => window.__vm_probe.site.owns('a123456789'));
    assert.equal(site.find('GET', 'me/patches')[0].headers.authorization, `Bearer ${key}`);
    assert.equal(await page.evaluate(() => window.__vm_probe.site.deviceName), 'Fake device');
    await page.close();
  });

  test('a key with a bad prefix leaves the page signed out', async () => {
    const page = await started({ account: { key: `abc_${'p'.repeat(32)}` } });
    assert.equal(await page.evaluate(() => window.__vm_probe.site.signedIn), false);
    assert.equal(site.find('GET', 'me/patches').length, 0);
    await page.close();
  });
});

describe('feedback form', () => {
  async function formShown() {
    const page = await started();
    await page.evaluate(() => window.__vm_probe.feedback.show(true));
    return page;
  }

  test('sends a bug report with the trap field and shows "Message sent"', async () => {
    const page = await formShown();
    await page.evaluate(() => window.__vm_probe.feedback.choose('bug'));
    assert.equal(await page.getAttribute('#feedback-message', 'placeholder'), 'What went wrong?');
    await page.fill('#feedback-message', '  It crackles  ');
    await page.fill('#feedback-email', 'ann@example.com');
    await page.evaluate(() => { document.querySelector('#feedback-honey input[name=website]').value = 'robot'; });
    await page.evaluate(() => document.getElementById('feedback-panel').requestSubmit());
    await page.waitForFunction(() => document.getElementById('feedback-status').textContent === 'Message sent');
    const sent = site.find('POST', 'support')[0].body;
    assert.deepEqual([sent.kind, sent.message, sent.email, sent.website, sent.includeContext], ['bug', 'It crackles', 'ann@example.com', 'robot', true]);
    assert.equal(sent.system.surface, 'plugin');
    assert.equal(sent.system.host, 'Fake host');
    assert.equal(sent.patch.format, 'veskmurl.patch');
    assert.equal(await page.inputValue('#feedback-message'), '');
    assert.equal(await page.evaluate(() => window.__vm_probe.scene.lastMessage), 'Message sent');
    await page.close();
  });

  test('an empty message is refused; a 429 keeps the text and names the reason', async () => {
    const page = await formShown();
    await page.evaluate(() => window.__vm_probe.feedback.submit());
    assert.equal(await page.evaluate(() => document.getElementById('feedback-message').validationMessage), 'Please enter a message.');
    assert.equal(site.find('POST', 'support').length, 0);
    site.route('POST /api/support', { status: 429 });
    await page.fill('#feedback-message', 'again');
    await page.evaluate(() => window.__vm_probe.feedback.submit());
    assert.equal(await page.textContent('#feedback-status'), 'Too many reports. Please try again later.');
    assert.equal(await page.inputValue('#feedback-message'), 'again');
    assert.equal(await page.isDisabled('#feedback-send'), false);
    await page.close();
  });

  test('reporting a gallery patch: SIGN IN when signed out, then REPORT posts the reason', async () => {
    site.route('POST /api/gallery/a123456789/report', {});
    const page = await started();
    await page.evaluate(() => {
      const form = window.__vm_probe.feedback;
      form.host.target = () => ({ id: 'a123456789', title: 'Night Drive', by: 'bob' });
      window.__vm_probe.scene.SettingsPanel.OpenPanel();
      window.__vm_probe.scene.SettingsPanel.showTab(1);
      form.choose('report');
    });
    assert.equal(await page.textContent('#feedback-intro'), 'Report NIGHT DRIVE by @bob. Sign in to report a patch.');
    assert.equal(await page.textContent('#feedback-send'), 'SIGN IN');
    await page.evaluate(() => window.__vm_probe.feedback.submit());
    assert.equal(await page.evaluate(() => window.__vm_probe.scene.SettingsPanel._OpenTab), 3);
    await page.evaluate(() => {
      const form = window.__vm_probe.feedback;
      form.host.signedIn = () => true;
      form.choose('report');
      form.message.value = 'stolen';
    });
    assert.equal(await page.textContent('#feedback-send'), 'REPORT');
    await page.evaluate(() => window.__vm_probe.feedback.submit());
    await page.waitForFunction(() => document.getElementById('feedback-status').textContent === 'Thank you. The patch was reported.');
    assert.deepEqual(site.find('POST', 'gallery/a123456789/report')[0].body, { reason: 'stolen' });
    await page.close();
  });

  test('the share switch off sends no patch, diagnostics or system', async () => {
    const page = await formShown();
    await page.evaluate(() => document.getElementById('feedback-include').click());
    assert.equal(await page.getAttribute('#feedback-include', 'aria-checked'), 'false');
    await page.fill('#feedback-message', 'idea');
    await page.evaluate(() => window.__vm_probe.feedback.submit());
    const sent = site.find('POST', 'support')[0].body;
    assert.deepEqual([sent.kind, sent.patch, sent.diagnostics, sent.system], ['suggestion', null, [], {}]);
    await page.close();
  });
});

describe('settings panel in the page', () => {
  test('tabs, master volume and the usage switch through the bridge', async () => {
    const page = await started();
    const names = await page.evaluate(() => window.__vm_probe.scene.SettingsPanel.MenuItems.map((m) => m.Name));
    assert.deepEqual(names, ['SETTINGS', 'FEEDBACK', 'ABOUT', 'SIGN IN']);
    await page.evaluate(() => {
      const settings = window.__vm_probe.scene.SettingsPanel;
      settings.setMasterSlider(0);
      settings.setMasterSlider(60);
      settings.toggleUsageStats();
      settings.toggleUsageStats();
    });
    const sent = await page.evaluate(() => window.__fakeBridge.sent);
    const masters = sent.filter((e) => e.name === 'vm_commands').flatMap((e) => e.payload.commands).filter((c) => c.type === 6);
    assert.deepEqual(masters.map((c) => c.value), [0, 2 ** (-10 / 6)]);
    assert.deepEqual(sent.filter((e) => e.name === 'vm_analytics').map((e) => e.payload.on), [false, true]);
    await page.evaluate(() => window.__vm_probe.scene.SettingsPanel.OpenPanel());
    await page.evaluate(() => window.__vm_probe.scene.SettingsPanel.showTab(1));
    assert.equal(await page.evaluate(() => document.getElementById('feedback-panel').hidden), false);
    await page.close();
  });

  test('a signed-in account relabels the account tab', async () => {
    site.route('GET /api/me', { body: { user: { handle: 'ann' } } });
    const page = await started({ account: { key, handle: 'ann' } });
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.MenuItems[3]?.Name === 'ACCOUNT');
    await page.close();
  });
});

describe('feedback tab and device sign-in through the drawn panel', () => {
  // The panel and its open tab's content have finished sliding.
  const settled = (page) => page.waitForFunction(() => {
    const p = window.__vm_probe.scene.SettingsPanel;
    window.__vm_probe.renderer.redraw();
    return p.OffsetY === 0 && p.MenuItems[p._OpenTab].YOffset === 0;
  });
  const pressDrawn = async (page, name) => {
    await settled(page);
    const handle = await page.waitForFunction((n) => {
      const at = window.__vm_probe.scene.SettingsPanel.centreOf(n);
      return at && { x: at.x / window.devicePixelRatio, y: at.y / window.devicePixelRatio };
    }, name);
    const c = await handle.jsonValue();
    assert.ok(c, `${name} is drawn`);
    await page.mouse.click(c.x, c.y);
    await settled(page);
  };
  const drawn = (page) => page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.boxes.length > 0);

  test('on the feedback tab the form lies over the drawing and takes typing', async () => {
    const page = await started();
    await page.evaluate(() => { window.__vm_probe.scene.SettingsPanel.OpenPanel(); window.__vm_probe.renderer.redraw(); });
    await drawn(page);
    await pressDrawn(page, 'tab1');
    await page.waitForFunction(() => document.getElementById('feedback-message').getBoundingClientRect().height > 0);
    const box = await page.locator('#feedback-message').boundingBox();
    assert.ok(box.y > 60 && box.x > 0 && box.x + box.width < 1280, JSON.stringify(box));
    await page.click('#feedback-message');
    await page.keyboard.type('Hello');
    await page.click('#feedback-send');
    await page.waitForFunction(() => document.getElementById('feedback-status').textContent === 'Message sent');
    assert.equal(site.find('POST', 'support')[0].body.message, 'Hello');
    await page.close();
  });

  test('sign in with a device code approved on the site', async () => {
    site.route('GET /api/me', { body: { user: null } });
    site.route('POST /api/device/start', { body: { deviceCode: 'd1', userCode: 'WXYZ-1234', verifyUrl: 'https://site.example/d', expiresIn: 60, interval: 0.05 } });
    let polls = 0;
    site.route('POST /api/device/poll', () => {
      polls += 1;
      if (polls < 2) return { body: { status: 'pending' } };
      site.route('GET /api/me', { body: { user: { handle: 'ann', stats: { opens: 12345, playMs: 5400000 } } } });
      return { body: { status: 'approved', key, user: { handle: 'ann' } } };
    });
    const page = await started();
    await page.evaluate(() => { window.__vm_probe.scene.SettingsPanel.openAccount(); window.__vm_probe.renderer.redraw(); });
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.host.account.Account === null);
    await pressDrawn(page, 'signIn');
    await page.waitForFunction(() => window.__fakeBridge.of('vm_accountSave').length > 0);
    assert.deepEqual(await page.evaluate(() => window.__fakeBridge.of('vm_accountSave')), [{ key, handle: 'ann' }]);
    assert.deepEqual(await page.evaluate(() => window.__fakeBridge.of('vm_openUrl')), [{ url: 'https://site.example/d' }]);
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.MenuItems[3].Name === 'ACCOUNT');
    // A user with a handle is taken back to the stage (the panel slides away).
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.Open === false);
    await page.close();
  });

  test('the name input keeps lower-case letters and Enter saves the name', async () => {
    let handle = '';
    site.route('GET /api/me', () => ({ body: { user: { handle } } }));
    site.route('PUT /api/me/handle', (r) => { handle = r.body.handle; return { body: { user: { handle } } }; });
    const page = await started({ account: { key } });
    await page.evaluate(() => { window.__vm_probe.scene.SettingsPanel.openAccount(); window.__vm_probe.renderer.redraw(); });
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.host.account.View === 'name');
    await page.evaluate(() => window.__vm_probe.renderer.redraw());
    await page.waitForFunction(() => document.getElementById('accountHandle').getBoundingClientRect().top > 0);
    await page.click('#accountHandleInput');
    await page.keyboard.type('Ann Lee!');
    assert.equal(await page.inputValue('#accountHandleInput'), 'annlee');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__vm_probe.scene.SettingsPanel.host.account.View === 'main');
    assert.equal(handle, 'annlee');
    await page.close();
  });

  test('the native support smoke steps end with "Message sent" and the report id', async () => {
    const page = await started();
    const result = await page.evaluate(async () => {
      let id = '';
      const wrapped = window.fetch;
      window.fetch = async (...args) => {
        const answer = await wrapped(...args);
        if (String(args[0]).includes('/api/support') && answer.ok) id = (await answer.clone().json()).id;
        return answer;
      };
      const panel = window.__vm_probe.scene.SettingsPanel;
      panel._OpenTab = 1;
      panel.OpenPanel();
      document.getElementById('feedback-message').value = 'native plugin support smoke test';
      document.getElementById('feedback-panel').requestSubmit();
      for (let i = 0; i < 120; i += 1) {
        const status = document.getElementById('feedback-status').textContent;
        if (status === 'Message sent') return { success: true, status, id };
        await new Promise((r) => setTimeout(r, 100));
      }
      return { success: false };
    });
    assert.deepEqual(result, { success: true, status: 'Message sent', id: reportId });
    assert.equal(site.find('POST', 'support')[0].body.message, 'native plugin support smoke test');
    await page.close();
  });
});
