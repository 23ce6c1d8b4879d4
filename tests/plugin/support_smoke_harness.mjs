// Runs the editor's support smoke script (path in argv[2]) against a stand-in page with a manual
// clock: a settings panel that gets its second tab late, a feedback form whose submission posts to
// "/api/support", and a bridge that records what the script sends. Exits non-zero on a mismatch.
// Payloads are compared as JSON text: objects made inside the page's context have its prototypes.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import assert from 'node:assert/strict';

const script = readFileSync(process.argv[2], 'utf8');

function makePage({ accepts }) {
  let now = 0;
  const timers = [];
  const sent = [];
  const fetches = [];
  const elements = {
    'feedback-message': { value: '' },
    'feedback-status': { textContent: '' },
    'feedback-panel': {
      requestSubmit() {
        page.window.fetch('https://site.test/api/support', { method: 'POST' }).then((response) => {
          page.elements['feedback-status'].textContent = response.ok ? 'Message sent' : 'Could not send';
        });
      },
    },
  };
  const panel = { MenuItems: [{}], _OpenTab: 0, opened: 0, OpenPanel() { this.opened++; } };
  const window = {
    fetch(address) {
      fetches.push(String(address));
      const ok = accepts;
      return Promise.resolve({
        ok,
        status: ok ? 200 : 503,
        clone: () => ({ json: () => Promise.resolve({ id: 'r-9' }) }),
      });
    },
    __vm_probe: { scene: { SettingsPanel: panel } },
    __JUCE__: { backend: { emitEvent: (name, payload) => sent.push({ name, payload }) } },
  };
  const addTimer = (fn, ms, repeat) => { const t = { id: timers.length + 1, due: now + ms, fn, ms, repeat }; timers.push(t); return t.id; };
  const context = vm.createContext({
    window,
    document: { getElementById: (id) => elements[id] || null },
    setTimeout: (fn, ms) => addTimer(fn, ms, false),
    setInterval: (fn, ms) => addTimer(fn, ms, true),
    clearInterval: (id) => { const t = timers.find((x) => x.id === id); if (t) t.cancelled = true; },
    String,
  });
  const page = {
    window, elements, panel, sent, fetches,
    run: () => vm.runInContext(script, context),
    async advance(ms) {
      const end = now + ms;
      while (now < end) {
        now += 10;
        for (const t of timers.filter((x) => !x.cancelled && x.due <= now)) {
          if (t.repeat) t.due += t.ms; else t.cancelled = true;
          t.fn();
        }
        await new Promise((resolve) => setImmediate(resolve));
      }
    },
  };
  return page;
}

// Accepted report: waits for the second tab, opens the feedback tab, submits once per page load.
{
  const page = makePage({ accepts: true });
  page.run();
  await page.advance(500);
  assert.equal(page.panel.opened, 0, 'waits while the panel has one tab');
  page.panel.MenuItems.push({});
  page.run(); // the page reported ready again: no second wrapper, no second report
  await page.advance(1000);
  assert.equal(page.panel.opened, 1);
  assert.equal(page.panel._OpenTab, 1);
  assert.equal(page.elements['feedback-message'].value, 'CHG-0036 native plugin support smoke test');
  assert.deepEqual(page.fetches, ['https://site.test/api/support']);
  assert.equal(JSON.stringify(page.sent), JSON.stringify([{ name: 'vm_supportSmoke', payload: { success: true, status: 'Message sent', id: 'r-9' } }]));
}

// Refused report: after 120 readings the status shown is reported, without an id.
{
  const page = makePage({ accepts: false });
  page.panel.MenuItems.push({});
  page.run();
  await page.advance(11000);
  assert.equal(page.sent.length, 0, 'still reading');
  await page.advance(2000);
  assert.equal(JSON.stringify(page.sent), JSON.stringify([{ name: 'vm_supportSmoke', payload: { success: false, status: 'Could not send', id: '' } }]));
}
console.log('support smoke script: ok');
