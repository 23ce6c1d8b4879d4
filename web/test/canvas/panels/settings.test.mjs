import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SettingsPanel } from '../../../src/canvas/panels/SettingsPanel.js';
import { aboutTexts, masterCommand, stepTheme } from '../../../src/canvas/panels/settingsModel.js';
import { TweenEngine } from '../../../src/canvas/tween.js';

function panel(extra = {}) {
  const sent = [];
  const tweens = new TweenEngine();
  let theme = 0;
  let usage = true;
  const host = {
    themes: () => ['a', 'b', 'c'],
    themeIndex: () => theme,
    setTheme: (i) => { theme = i; return i; },
    setMasterDb: (db) => sent.push(masterCommand(db)),
    usageStats: { get: () => usage, set: (on) => { usage = on; sent.push({ analytics: on }); } },
    account: { tabName: 'sign in', leave: () => sent.push('leave'), refresh: () => sent.push('refresh') },
    feedback: { show: (on) => sent.push({ feedback: on }) },
    tweens,
    ...extra,
  };
  // Runs the panel's animations to time `ms` after the last call (default: to their end).
  const at = (ms = 1000) => tweens.update(tweens.now + ms);
  return { p: new SettingsPanel(host), sent, host, at };
}

describe('settings panel', () => {
  it('lists SETTINGS, FEEDBACK, ABOUT and SIGN IN, ACCOUNT once signed in', () => {
    const { p, host } = panel();
    assert.deepEqual(p.MenuItems.map((m) => m.Name), ['SETTINGS', 'FEEDBACK', 'ABOUT', 'SIGN IN']);
    host.account.tabName = 'account';
    p.Populate();
    assert.equal(p.MenuItems[3].Name, 'ACCOUNT');
  });

  it('steps themes with wrap-around both ways', () => {
    const { p } = panel();
    assert.equal(p.stepTheme(-1), 2);
    assert.equal(p.stepTheme(1), 0);
    assert.equal(stepTheme(12, 1, 13), 0);
  });

  it('the master slider at 0 silences, at 60 sends 2^(-10/6); it starts at 60', () => {
    const { p, sent } = panel();
    assert.equal(p.masterSlider, 60);
    p.setMasterSlider(0);
    p.setMasterSlider(60);
    assert.deepEqual(sent, [{ type: 6, id: 0, value: 0 }, { type: 6, id: 0, value: 2 ** (-10 / 6) }]);
  });

  it('the usage switch pressed twice sends twice and ends where it started', () => {
    const { p, sent } = panel();
    p.toggleUsageStats();
    assert.equal(p.usageText(), 'Anonymous usage stats: off');
    p.toggleUsageStats();
    assert.deepEqual(sent, [{ analytics: false }, { analytics: true }]);
    assert.equal(p.usageText(), 'Anonymous usage stats: on');
  });

  it('shows the feedback form only on its tab; openAccount selects, refreshes and opens', () => {
    const { p, sent, at } = panel();
    p.OpenPanel();
    p.showTab(1);
    p.openAccount();
    assert.deepEqual(sent, [{ feedback: false }, { feedback: true }, { feedback: false }, 'refresh']);
    assert.equal(p._OpenTab, 3);
    at();
    assert.equal(p.MenuItems[3].Selected, 1);
    p.ClosePanel();
    assert.ok(sent.includes('leave'));
    assert.equal(p.Open, true, 'still sliding up');
    at();
    assert.equal(p.Open, false);
  });

  it("slides in and out over 500 ms; a new tab's content comes in after the old one has gone", () => {
    const { p, at } = panel();
    p.Init({ state: { ...ui, Height: 800 } });
    p.OpenPanel();
    assert.equal(p.OffsetY, -800);
    at(250);
    assert.equal(p.OffsetY, -400, 'half way at half time (exponential in-out)');
    at(250);
    assert.equal(p.OffsetY, 0);
    p.showTab(2);
    at(250);
    assert.deepEqual([p.MenuItems[0].Selected, p.MenuItems[0].YOffset], [0, -800], 'the old tab has slid out');
    assert.ok(p.MenuItems[2].Selected > 0 && p.MenuItems[2].Selected < 1);
    assert.equal(p.MenuItems[2].YOffset, -800, 'the new content waits');
    at(550);
    assert.deepEqual([p.MenuItems[2].Selected, p.MenuItems[2].YOffset], [1, 0]);
    p.ClosePanel();
    at(499);
    assert.equal(p.Open, true);
    assert.equal(p.MouseDown([10, 10]), true, 'a closing panel takes presses and does nothing with them');
    at(1);
    assert.equal(p.Open, false);
    p.OpenPanel();
    assert.deepEqual([p.OffsetY, p.MenuItems[2].YOffset, p.MenuItems[0].YOffset], [-800, 0, -800], 'reopens on the last tab');
    at();
    p.showTab(0);
    p.ui.Height = 1000;
    p.Resize();
    assert.deepEqual([p.OffsetY, p.MenuItems[0].YOffset, p.MenuItems[2].YOffset, p.MenuItems[2].Selected], [0, 0, -1000, 0],
      'a taller window keeps the other tabs out of view');
  });
});

// A 2-D context that draws nothing and measures every character 7 pixels wide.
const quietContext = () => new Proxy({ measureText: (t) => ({ width: String(t).length * 7 }) }, {
  get: (target, name) => (name in target ? target[name] : () => {}),
  set: () => true,
});
const ui = { Unit: 1, Width: 1280, Height: 800, Palette: [] };

describe('settings panel presses', () => {
  it('a press lands on the control drawn under it', () => {
    const { p, sent, at } = panel({ account: { tabName: 'sign in', leave: () => {}, refresh: () => sent.push('refresh'), View: 'main', Account: null, Message: '' } });
    p.Init({ state: ui });
    p.OpenPanel();
    const press = (name) => {
      at();
      p.Draw(quietContext());
      const c = p.centreOf(name);
      assert.ok(c, name);
      p.MouseDown([c.x, c.y]);
    };
    press('themePrevious');
    assert.equal(p.host.themeIndex(), 2);
    press('themeNext');
    assert.equal(p.host.themeIndex(), 0);
    p.Draw(quietContext());
    const master = p.boxes.find((b) => b.name === 'master');
    p.MouseDown([master.x, master.y + 1]);
    assert.deepEqual(sent.at(-1), { type: 6, id: 0, value: 0 });
    press('tab2');
    press('usage');
    assert.deepEqual(sent.at(-1), { analytics: false });
    press('tab3');
    assert.equal(sent.at(-1), 'refresh');
    press('close');
    at();
    assert.equal(p.Open, false);
    assert.equal(p.MouseDown([10, 10]), false, 'a closed panel takes nothing');
  });
});

describe('account tab drawing', () => {
  it('draws each view with its buttons', () => {
    const account = { tabName: 'account', leave: () => {}, refresh: () => {}, now: () => 0, Message: '', host: { site: { browser: false } }, Device: { auth: null } };
    const { p, at } = panel({ account });
    p.Init({ state: ui });
    p.OpenPanel();
    p.showTab(3);
    at();
    const names = (state) => {
      Object.assign(account, state);
      p.Draw(quietContext());
      return p.boxes.map((b) => b.name).filter((n) => !/^tab|close/.test(n));
    };
    const stats = { opens: 12345, playMs: 5400000, favourites: [{ type: 'source.tone' }, { type: 'nope' }], mostRemixed: { n: 2, title: 'A long title that goes on and on' } };
    assert.deepEqual(names({ View: 'main', Account: { handle: 'ann', stats, passkeys: 1 } }), ['signOut']);
    assert.deepEqual(names({ View: 'main', Account: null }), ['signIn']);
    assert.deepEqual(names({ View: 'name' }), ['nameField', 'saveName']);
    const auth = { userCode: 'ABCD', verifyUrl: 'https://site.example/d', verifyAt: 'site.example/d' };
    assert.deepEqual(names({ View: 'code', Device: { auth } }), ['back']);
    account.host.site.browser = true;
    assert.deepEqual(names({ View: 'code', Device: { auth } }), ['back', 'openBrowser']);
    assert.deepEqual(names({ View: 'main', Account: undefined, noBackend: true }), []);
  });
});

describe('level meter and about tab', () => {
  it('keeps the peak until the meter is pressed, and asks for frames while the level moves', () => {
    let level = -20;
    const { p, at } = panel({ levelDb: () => level });
    p.Init({ state: ui });
    p.OpenPanel();
    at();
    p.Draw(quietContext());
    level = -40;
    assert.equal(p.Update(), true, 'the level moved');
    p.Draw(quietContext());
    assert.equal(p.Update(), false);
    assert.equal(p.peakDb, -20);
    const c = p.centreOf('meter');
    p.MouseDown([c.x, c.y]);
    p.Draw(quietContext());
    assert.equal(p.peakDb, -40);
  });

  it('asks for frames while the account tab shows a loading sign', () => {
    const account = { tabName: 'sign in', leave: () => {}, refresh: () => {}, now: () => 0, animating: false, Message: '', View: 'main', Account: undefined };
    const { p, at } = panel({ account });
    p.Init({ state: ui });
    p.openAccount();
    at();
    p.Draw(quietContext());
    const frames = (state) => { Object.assign(account, state); return p.Update(); };
    assert.deepEqual([frames({}), frames({ Account: { handle: 'ann' } }), frames({ Account: { handle: 'ann', stats: {} } }),
      frames({ Account: undefined, noBackend: true })], [true, true, false, false]);
  });

  it("opens the credits' and the source page's links", () => {
    const opened = [];
    const { p, at } = panel({ openUrl: (url) => opened.push(url) });
    p.Init({ state: ui });
    p.OpenPanel();
    p.showTab(2);
    at();
    p.Draw(quietContext());
    for (const name of ['credit0', 'credit2', 'source']) {
      const c = p.centreOf(name);
      assert.ok(c, name);
      p.MouseDown([c.x, c.y]);
    }
    assert.deepEqual(opened, [aboutTexts.credits[0].link, aboutTexts.credits[2].link, 'https://github.com/veskmurl/veskmurl']);
    const source = p.centreOf('source');
    p.MouseMove([source.x, source.y]);
    assert.deepEqual([p.hovered, p.Update()], ['source', true], 'the hovered link asks for a frame to be underlined');
    p.Draw(quietContext());
    assert.equal(p.Update(), false);
  });

  it('lays the about credits out as rows and the tabs evenly on a phone-shaped window', () => {
    const { p, at } = panel();
    p.Init({ state: { ...ui, Width: 400, Height: 800 } });
    p.OpenPanel();
    p.showTab(2);
    at();
    p.Draw(quietContext());
    const box = (name) => p.boxes.find((b) => b.name === name);
    assert.ok(box('credit0').y < box('credit1').y && box('credit0').x === box('credit1').x, 'one credit per row');
    const tabs = [0, 1, 2, 3].map((i) => box(`tab${i}`).w);
    assert.ok(tabs.every((w) => w === tabs[0]), 'tabs share the strip evenly');
  });

  it('puts the signed-in buttons lower on a phone-shaped window', () => {
    const signOutTop = (size) => {
      const account = { tabName: 'account', leave: () => {}, refresh: () => {}, Message: '', View: 'main', Account: { handle: 'ann', stats: {} } };
      const { p, at } = panel({ account });
      p.Init({ state: { ...ui, ...size } });
      p.OpenPanel();
      p.showTab(3);
      at();
      p.Draw(quietContext());
      return p.boxes.find((b) => b.name === 'signOut').y;
    };
    assert.deepEqual([signOutTop({}), signOutTop({ Width: 400, Height: 800 })], [120 + 278, 120 + 506]);
  });
});
