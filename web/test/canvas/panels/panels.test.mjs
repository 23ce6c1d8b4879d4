import test from 'node:test';
import assert from 'node:assert/strict';
import { TweenEngine } from '../../../src/canvas/tween.js';
import { ZoomButtons } from '../../../src/canvas/panels/ZoomButtons.js';
import { TrashCan } from '../../../src/canvas/panels/TrashCan.js';
import { MainSceneDragger } from '../../../src/canvas/panels/MainSceneDragger.js';
import { AnimationsLayer } from '../../../src/canvas/panels/AnimationsLayer.js';
import { MessagePanel, wrapWords } from '../../../src/canvas/panels/MessagePanel.js';
import { PowerButton, normalisePowerMode } from '../../../src/canvas/panels/PowerButton.js';

const ui = () => ({ Unit: 2, Width: 1600, Height: 1000, ZoomLevel: 1, Palette: new Array(28).fill('rgba(0,0,0,1)'), Config: { SingleClickTime: 140 } });

test('zoom buttons step through the zoom steps over 500 ms and stop at the ends', () => {
  const tweens = new TweenEngine();
  const state = ui();
  const zooms = [];
  const z = new ZoomButtons({ ui: state, tweens, host: { setZoom: (v) => { state.ZoomLevel = v; zooms.push(v); } } });
  assert.ok(z.MouseDown([z.Plus.x + 10, z.Plus.y - 10]));
  tweens.update(250);
  assert.ok(state.ZoomLevel > 1 && state.ZoomLevel < 2);
  tweens.update(500);
  assert.equal(state.ZoomLevel, 2);
  assert.equal(z.Readout.text, 'x 2');
  z.ZoomIn();
  tweens.update(1000);
  assert.equal(state.ZoomLevel, 4);
  assert.equal(z.ZoomIn(), false, 'no step above 4');
  assert.equal(z.MouseDown([800, 500]), false);
  z.ZoomReset(false);
  tweens.update(2000);
  assert.equal(state.ZoomLevel, 1);
  z.UpdateSlot(0.2);
  assert.equal(z.Slot, 1);
});

test('the trash can takes a dragged block released in its corner only', () => {
  const can = new TrashCan({ ui: ui() });
  can.MouseMove([1590, 990], true);
  assert.equal(can.MouseUp(), true);
  can.MouseMove([1590, 990], false);
  assert.equal(can.MouseUp(), false, 'no drag, no delete');
  can.MouseMove([1400, 990], true);
  assert.equal(can.MouseUp(), false);
});

test('the scene dragger eases a quarter of the way per frame at 1.5 times the pointer', () => {
  const state = ui();
  const offsets = [];
  const d = new MainSceneDragger({ ui: state, tweens: new TweenEngine(), host: { setDrag: (o) => offsets.push(o) } });
  d.MouseDown([0, 0]);
  d.MouseMove([40, 0]); // 40 px = 20 units, at 1.5: 30 units
  d.MouseUp();
  assert.deepEqual(d.Destination, { x: 30, y: 0 });
  assert.equal(d.Update(), true);
  assert.deepEqual(offsets[0], { x: 7.5, y: 0 });
  let frames = 1;
  while (d.Update()) frames++;
  assert.ok(Math.round(d.DragOffset.x) === 30 && frames < 20);
});

test('the animation layer lists a block once and turns its sign while anything spins', () => {
  const layer = new AnimationsLayer({ ui: ui() });
  const block = { Id: 1 };
  layer.AddToList(block);
  layer.AddToList(block);
  assert.equal(layer.ActiveBlocks.length, 1);
  for (let i = 0; i < 61; i++) layer.Update();
  assert.equal(layer.Loop, 1);
  layer.RemoveFromList(block);
  assert.equal(layer.Update(), false);
  assert.equal(layer.Spinning, false);
});

test('messages: defaults, a button implies confirmation, confirmations stay until closed', () => {
  const tweens = new TweenEngine();
  const panel = new MessagePanel({ ui: ui(), tweens });
  let pressed = 0;
  panel.NewMessage('Save?', { buttonText: 'Yes', buttonEvent: () => pressed++ });
  assert.equal(panel.Message.confirmation, true);
  assert.equal(panel.Message.seconds, 3);
  tweens.update(10000);
  assert.equal(panel.Showing, true);
  panel.controlBox = { x: 0, y: 0, width: 10, height: 10 };
  assert.equal(panel.MouseDown([5, 5]), true);
  assert.equal(pressed, 1);
  assert.equal(panel.Showing, false);
  assert.deepEqual(wrapWords('one two three four', 9, (t) => t.length), ['one two', 'three', 'four']);
});

test('power button labels, segments and the modes it sends', () => {
  const sent = [];
  const host = { setPowerMode: (m) => sent.push(['mode', m]), setWorldPower: (on) => sent.push(['power', on]) };
  const button = new PowerButton({ ui: ui(), host, hostPower: true });
  const cases = [
    [0, false, 'POWER OFF', true],
    [1, false, 'POWER', false],
    [2, false, 'SYNCED TO HOST', true],
    [2, true, 'POWER · HOST PLAYING', false],
    [7, true, 'POWER', false],
  ];
  for (const [mode, playing, label, off] of cases) {
    button.setHostState(mode, playing);
    assert.deepEqual([button.label(), button.isOff()], [label, off], `mode ${mode} playing ${playing}`);
  }
  assert.deepEqual([2, 0, 1, -1, 3, NaN].map(normalisePowerMode), [2, 0, 1, 1, 1, 1]);
  const r = button.rect();
  const y = r.y + 10;
  button.setHostState(1, true);
  button.MouseDown([r.x + r.width * 0.9, y], 0);
  assert.deepEqual(sent, [['mode', 2]]);
  assert.equal(button.WorldPowered, true, 'mode 2 shows the host playing');
  button.MouseDown([r.x + r.width * 0.9, y], 100);
  assert.equal(sent.length, 1, 'the host segment again only shows the hint');
  assert.equal(button.label(2599), "USE THE HOST'S PLAY BUTTON");
  assert.equal(button.Update(2601), true, 'one more frame when the hint ends');
  assert.equal(button.Update(2700), false);
  button.MouseDown([r.x + 1, y], 3000);
  assert.deepEqual(sent.slice(1), [['mode', 0], ['power', false]]);
  assert.equal(button.MouseDown([r.x - 5, y], 3100), false);
});
