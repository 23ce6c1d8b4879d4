import { test } from 'node:test';
import assert from 'node:assert/strict';
import { trackViewport } from '../../src/app/viewport.js';
import { makeTimers } from './scene/fixture.mjs';

function fakeWindow({ coarse = false } = {}) {
  const timers = makeTimers();
  const listeners = new Map();
  const on = (target) => (name, fn) => listeners.set(`${target}:${name}`, fn);
  const win = {
    innerWidth: 800, innerHeight: 600, devicePixelRatio: 1, scrolled: 0,
    setTimeout: timers.setTimeout,
    scrollTo() { this.scrolled += 1; },
    matchMedia: (q) => ({ matches: q === '(pointer: coarse)' && coarse, addEventListener: on(`media ${q}`) }),
    addEventListener: on('window'),
    document: { activeElement: null, visibilityState: 'visible', addEventListener: on('document') },
  };
  return { win, timers, fire: (key) => listeners.get(key)() };
}

test('the renderer follows size and ratio changes; a text field on a touch device keeps the height', () => {
  const { win, timers, fire } = fakeWindow({ coarse: true });
  const sizes = [];
  trackViewport(win, (s) => sizes.push(`${s.w}x${s.h}@${s.dpr}`));
  fire('window:resize');
  win.innerWidth = 700;
  fire('window:resize');
  win.document.activeElement = { tagName: 'INPUT' };
  win.innerHeight = 300; // the on-screen keyboard
  fire('window:resize');
  win.document.activeElement = null;
  win.innerHeight = 600;
  fire('document:focusout');
  timers.advance(1000);
  win.devicePixelRatio = 2;
  fire('media (resolution: 1dppx):change');
  assert.deepEqual(sizes, ['700x600@1', '700x600@2']);
  assert.equal(win.scrolled, 1);
});

test('a height change counts on a mouse device even with a text field focused', () => {
  const { win, fire } = fakeWindow();
  const sizes = [];
  trackViewport(win, (s) => sizes.push(s.h));
  win.document.activeElement = { tagName: 'TEXTAREA' };
  win.innerHeight = 500;
  fire('window:resize');
  assert.deepEqual(sizes, [500]);
});
