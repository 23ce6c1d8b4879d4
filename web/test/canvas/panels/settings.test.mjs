import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SettingsPanel } from '../../../src/canvas/panels/SettingsPanel.js';
import { masterCommand, stepTheme } from '../../../src/canvas/panels/settingsModel.js';

function panel(extra = {}) {
  const sent = [];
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
    ...extra,
  };
  return { p: new SettingsPanel(host), sent, host };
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
    const { p, sent } = panel();
    p.OpenPanel();
    p.showTab(1);
    p.openAccount();
    assert.deepEqual(sent, [{ feedback: false }, { feedback: true }, { feedback: false }, 'refresh']);
    assert.equal(p._OpenTab, 3);
    assert.equal(p.MenuItems[3].Selected, 1);
    p.ClosePanel();
    assert.ok(sent.includes('leave'));
    assert.equal(p.Open, false);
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
    const { p, sent } = panel({ account: { tabName: 'sign in', leave: () => {}, refresh: () => sent.push('refresh'), View: 'main', Account: null, Message: '' } });
    p.Init({ state: ui });
    p.OpenPanel();
    const press = (name) => {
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
    assert.equal(p.Open, false);
    assert.equal(p.MouseDown([10, 10]), false, 'a closed panel takes nothing');
  });
});

describe('account tab drawing', () => {
  it('draws each view with its buttons', () => {
    const account = { tabName: 'account', leave: () => {}, refresh: () => {}, Message: '', host: { site: { browser: false } }, Device: { auth: null } };
    const { p } = panel({ account });
    p.Init({ state: ui });
    p.OpenPanel();
    p.showTab(3);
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
