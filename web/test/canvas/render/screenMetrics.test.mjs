import test from 'node:test';
import assert from 'node:assert/strict';
import {
  cssToGrid, fitView, gridToDevice, nearestZoomStep, panKeeping, screenMetrics, stagePointUnder,
} from '../../../src/canvas/render/screenMetrics.js';
import { Metrics } from '../../../src/canvas/render/Metrics.js';
import { connectionRoute, drivingIndex } from '../../../src/canvas/render/connections.js';

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

test('screen metrics by window form', () => {
  const desktop = screenMetrics(1280, 800, 1);
  assert.equal(desktop.division, 850);
  assert.ok(near(desktop.unit, 1280 / 850) && near(desktop.unit, 1.506, 1e-3));
  assert.ok(near(desktop.gridSize, 22.59, 0.01));
  assert.equal(screenMetrics(800, 1200, 1).division, 475);
  assert.equal(screenMetrics(1000, 1150, 1).division, 600);
  // The unit is in device pixels: twice as many at ratio 2, the same layout in CSS pixels.
  const sharp = screenMetrics(1280, 800, 2);
  assert.ok(near(sharp.unit, 2 * desktop.unit) && sharp.width === 2560);
  // Wide windows are limited by twice their height.
  assert.ok(near(screenMetrics(3000, 800, 1).unit, 1600 / 850));
});

test('Metrics text styles and grid cell under a point', () => {
  const m = new Metrics({ cssWidth: 1280, cssHeight: 800, pixelRatio: 2 });
  const u = m.Unit;
  assert.equal(m.TxtHeader, `200 ${Math.round(u * 28)}px Dosis`);
  assert.equal(m.TxtHeaderPR, `200 ${Math.round(u * 14)}px Dosis`);
  assert.equal(m.TxtData, `400 ${Math.round(u * 5)}px "PT Sans"`);
  assert.deepEqual(m.OptionsAnchor, [0.3, 0.6]);
  assert.equal(m.ItemsPerPage, 6);
  assert.deepEqual(m.GridCellAt([1280 + 2.4 * m.GridSize, 800 - 0.4 * m.GridSize]), [2, -0]);
  assert.equal(new Metrics({ cssWidth: 400, cssHeight: 800 }).ItemsPerPage, 3);
});

test('grid and screen maps are inverse at any zoom, pan and pixel ratio', () => {
  for (const ratio of [1, 1.5, 2]) {
    const m = screenMetrics(900, 700, ratio, 2, 12, -30);
    const [x, y] = gridToDevice(m, 3, -4);
    const [gx, gy] = cssToGrid(m, x / ratio, y / ratio);
    assert.ok(near(gx, 3) && near(gy, -4));
  }
});

test('zooming about a point keeps the stage point under it, at pixel ratio 1 and 2', () => {
  for (const ratio of [1, 2]) {
    const before = screenMetrics(1000, 800, ratio, 1, 5, -7);
    const point = [300 * ratio, 200 * ratio];
    const w = stagePointUnder(before, ...point);
    const [panX, panY] = panKeeping(before, w, ...point, 3);
    const after = screenMetrics(1000, 800, ratio, 3, panX, panY);
    const a = cssToGrid(before, 300, 200);
    const b = cssToGrid(after, 300, 200);
    assert.ok(near(a[0], b[0]) && near(a[1], b[1]), `ratio ${ratio}`);
  }
});

test('nearest zoom step by ratio', () => {
  assert.deepEqual([0.1, 0.2, 0.7, 0.75, 1.3, 3, 9].map(nearestZoomStep), [0, 1, 2, 3, 3, 5, 5]);
});

test('fitting the view keeps a view that shows everything and frames one that does not', () => {
  const m = screenMetrics(1280, 800, 2, 1, 0, 0);
  assert.deepEqual(fitView(m, [{ x: 0, y: 0 }, { x: 3, y: 2 }]), { zoom: 1, x: 0, y: 0 });
  const far = fitView(m, [{ x: 100, y: 40 }, { x: 104, y: 44 }]);
  assert.equal(far.zoom, 1);
  const fitted = screenMetrics(1280, 800, 2, far.zoom, far.x, far.y);
  const [cx, cy] = gridToDevice(fitted, 102, 42);
  assert.ok(near(cx, fitted.width / 2, 1e-6) && near(cy, fitted.height / 2, 1e-6));
  // Too wide for zoom 1: the largest step at which the box fits.
  const wide = fitView(m, [{ x: -60, y: 0 }, { x: 60, y: 0 }]);
  assert.equal(wide.zoom, 0.25);
});

test('connection routes run straight, then diagonally', () => {
  const cases = [
    [[0, 0], [4, -2], [[0, 0], [2, 0], [4, -2]]],
    [[0, 0], [1, 5], [[0, 0], [0, 4], [1, 5]]],
    [[0, 0], [3, 0], [[0, 0], [3, 0]]],
    [[0, 0], [-3, 3], [[0, 0], [-3, 3]]],
    [[2, 2], [-2, 1], [[2, 2], [-1, 2], [-2, 1]]],
  ];
  for (const [a, b, route] of cases) assert.deepEqual(connectionRoute(a, b), route, JSON.stringify([a, b]));
  assert.deepEqual(['audio-source', 'power-source', 'gate', 'post-effect', 'logic'].map(drivingIndex), [0, 0, 0, 1, 1]);
});
