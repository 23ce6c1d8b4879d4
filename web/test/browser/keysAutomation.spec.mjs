// Real key events on the built page: the computer-keyboard block's notes with the octave shift,
// held keys across a shift change, release-all on vm_keysLost, ctrl+S left to the host in a
// plug-in and taken in the standalone; and the automation menu of the plug-ins.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './harness.mjs';
import { block, eventsNamed, openWithPatch, probe } from './patchPage.mjs';

const NoteOn = 4;
const NoteOff = 5;
const shared = sharedBrowser();

const open = (patch, bridge) => openWithPatch(shared, patch, bridge);

const events = eventsNamed;
const notes = async (page) => (await events(page, 'vm_commands')).flatMap((p) => p.commands)
  .filter((c) => c.type === NoteOn || c.type === NoteOff).map((c) => [c.type === NoteOn ? 'on' : 'off', c.param, c.id]);

describe('computer keyboard', () => {
  test.before(() => shared.browser.context.addInitScript(() => {
    window.__midiAsks = 0;
    Object.defineProperty(navigator, 'requestMIDIAccess', {
      configurable: true,
      value: () => {
        window.__midiAsks += 1;
        return Promise.reject(new Error('no MIDI here'));
      },
    });
  }));

  test('KeyQ at shift +2 plays 84; ArrowUp stops at +3; a held key releases its own note; vm_keysLost releases all', async () => {
    const page = await open({ blocks: [block('k', 'input.computer-keyboard', 0, 0)] });
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('KeyQ');
    assert.deepEqual(await notes(page), [['on', 84, 0], ['off', 84, 0]]);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await probe(page, () => window.__vm_probe.keyboard.octaveShift), 3);
    await page.keyboard.down('KeyW'); // 62 + 36
    await page.keyboard.press('ArrowDown');
    await page.keyboard.up('KeyW');
    assert.deepEqual((await notes(page)).slice(2), [['on', 98, 0], ['off', 98, 0]]);
    await page.keyboard.down('KeyZ'); // 48 + 24
    await page.keyboard.down('KeyX');
    await probe(page, () => window.__fakeBridge.send('vm_keysLost', {}));
    assert.deepEqual((await notes(page)).slice(4), [['on', 72, 0], ['on', 74, 0], ['off', 72, 0], ['off', 74, 0]]);
    await page.keyboard.up('KeyZ');
    await page.keyboard.up('KeyX');
    assert.equal((await notes(page)).length, 8, 'no second NoteOff after the release-all');
    assert.equal(await probe(page, () => window.__midiAsks), 0, 'the native side plays device MIDI; the page never asks for Web MIDI');
    await page.close();
  });

  for (const standalone of [false, true]) {
    test(`ctrl+S ${standalone ? 'opens the patches panel in the standalone' : 'is left to the host in a plug-in'}`, async () => {
      const page = await open({ blocks: [] }, { standalone });
      await probe(page, () => {
        const opened = [];
        window.__opened = opened;
        window.__vm_probe.scene.install('PatchesPanel', { Open: false, OpenPanel: (tab) => opened.push(tab), Draw() {} });
        window.addEventListener('keydown', (e) => { window.__prevented = e.defaultPrevented; });
      });
      await page.keyboard.press('Control+KeyS');
      assert.deepEqual(await probe(page, () => window.__opened), standalone ? [0] : []);
      assert.equal(await probe(page, () => window.__prevented), standalone);
      await page.close();
    });
  }
});

describe('touchpad', () => {
  test('a pad press plays its note on the touchpad block, sliding bends it by pads, lifting stops it', async () => {
    const page = await open({ blocks: [block('p', 'input.touchpad', 0, 0)] });
    // The touchpad's options panel answers which pad is under a point: here one pad per 100 CSS pixels.
    await probe(page, () => window.__vm_probe.scene.install('OptionsPanel', {
      Open: true, Contains: () => true, Draw() {},
      PadAt: ([x]) => ({ blockId: 1, note: 60 + Math.floor(x / devicePixelRatio / 100) }),
    }));
    await page.mouse.move(250, 500);
    await page.mouse.down();
    await page.mouse.move(460, 500, { steps: 6 });
    await page.mouse.up();
    const sent = (await events(page, 'vm_commands')).flatMap((p) => p.commands).filter((c) => c.blockType === 46)
      .map((c) => [c.type, c.id, c.param, c.value]);
    assert.deepEqual(sent, [[NoteOn, 1, 62, 1], [8, 1, 62, 1], [8, 1, 62, 2], [NoteOff, 1, 62, 0]]);
    await page.close();
  });
});

describe('automation menu', () => {
  const rows = (page) => probe(page, () => [...document.querySelectorAll('#murl-menu > div')].map((d) => d.textContent));
  async function choose(page, text) {
    const at = await probe(page, (t) => {
      const row = [...document.querySelectorAll('#murl-menu > div')].find((d) => d.textContent === t);
      const r = row.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, text);
    await page.mouse.click(at.x, at.y);
  }
  const openFor = (page, id, param) => probe(page, ([i, p]) => !!window.__vm_probe.scene.host.openAutomationMenu(300, 300, { id: i, param: p }), [id, param]);

  test('binding slot 3 moves an existing binding; the map is rebuilt from the document; learning sends vm_learnCC', async () => {
    const page = await open({ blocks: [block('a', 'fx.filter', 0, 0), block('b', 'fx.volume', 3, 0)],
      automation: [{ slot: 3, block: 'a', param: 'frequency', cc: 21 }] });
    assert.equal(await probe(page, () => window.__vm_probe.automation.slotOf(1, 'frequency')), 3);
    assert.ok(await openFor(page, 2, 'gain'));
    const listed = await rows(page);
    assert.equal(listed[1], 'CLEAR');
    assert.equal(listed.length, 10, 'title, CLEAR, eight slots; no learn row while unbound');
    await choose(page, 'MURL 3');
    assert.deepEqual((await events(page, 'vm_automation')).at(-1), { slot: 3, id: 2, param: 'gain' });
    assert.equal(await probe(page, () => document.getElementById('murl-menu')), null);
    await openFor(page, 1, 'frequency');
    assert.ok(!(await rows(page)).some((r) => r.startsWith('●')), 'the other parameter lost its mark');
    await page.mouse.click(900, 600);
    assert.equal(await probe(page, () => document.getElementById('murl-menu')), null, 'a press outside closes it');
    await openFor(page, 2, 'gain');
    const bound = await rows(page);
    assert.ok(bound.includes('● MURL 3'));
    assert.equal(bound.at(-1), 'CC 21 · LEARN AGAIN');
    await choose(page, 'CC 21 · LEARN AGAIN');
    assert.deepEqual((await events(page, 'vm_learnCC')).at(-1), { slot: 3 });
    assert.ok((await rows(page)).includes('MOVE A KNOB…'));
    await page.clock.runFor(1000);
    assert.equal(await probe(page, () => document.getElementById('murl-menu')), null);
    await page.close();
  });

  test('the automation menu does not open inside a Stage', async () => {
    const page = await open({ blocks: [block('s', 'source.stage', 0, 0)], macros: [{ block: 's', blocks: [block('f', 'fx.filter', 0, 0)] }] });
    await probe(page, () => window.__vm_probe.stages.openStage(1));
    assert.equal(await openFor(page, 1, 'frequency'), false);
    assert.equal(await probe(page, () => document.getElementById('murl-menu')), null);
    await page.close();
  });
});
