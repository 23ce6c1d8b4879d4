import test from 'node:test';
import assert from 'node:assert/strict';
import { blockCatalogue, blockById } from '../../../src/generated/blocks.gen-1IsnkuPv.js';
import { underlapDepth, visibleParts } from '../../../src/canvas/shapes/visibleParts.js';
import {
  growPolygon, layerGridPoints, layersOf, markOutline, outlineHits,
} from '../../../src/canvas/shapes/blockShape.js';
import {
  convexPieces, oriented, pointInPolygon, signedArea,
} from '../../../src/canvas/shapes/polygon.js';

const inAny = (x, y, polygons) => polygons.some((p) => pointInPolygon(x, y, p));
const totalArea = (polygons) => polygons.reduce((sum, p) => sum + Math.abs(signedArea(p)), 0);

// A 2 x 1 lower layer with a 1 x 1 upper layer over its right half.
const lower = { palette: 3, points: [[0, 0], [2, 0], [2, 1], [0, 1]] };
const upper = { palette: 4, points: [[1, 0], [2, 0], [2, 1], [1, 1]] };

test('the lower of two adjacent layers stops at the upper one but reaches 0.04 under it', () => {
  const [lowerParts, upperParts] = visibleParts([lower, upper]);
  assert.deepEqual(upperParts.length, 1);
  assert.equal(underlapDepth, 0.04);
  // Left half visible, right half hidden except the strip along the shared border x = 1.
  assert.ok(inAny(0.5, 0.5, lowerParts));
  assert.ok(inAny(1 + 0.035, 0.5, lowerParts), 'underlap strip under the border');
  assert.ok(!inAny(1 + 0.045, 0.5, lowerParts), 'the strip is only 0.04 deep');
  assert.ok(!inAny(1.5, 0.5, lowerParts));
  // No seam: every point of the lower layer is drawn by one of the two.
  for (let x = 0.01; x < 2; x += 0.049) {
    for (let y = 0.01; y < 1; y += 0.049) {
      assert.ok(inAny(x, y, lowerParts) || inAny(x, y, upperParts), `gap at ${x},${y}`);
    }
  }
  // The lower layer is cut where the upper covers it: its area is half plus the strip.
  assert.ok(Math.abs(totalArea(lowerParts) - (1 + 0.04 * 1)) < 0.01);
});

test('a translucent layer hides nothing below it', () => {
  const [lowerParts] = visibleParts([lower, { ...upper, alpha: 0.5 }]);
  assert.equal(lowerParts.length, 1);
  assert.ok(Math.abs(totalArea(lowerParts) - 2) < 1e-12);
});

test('a concave upper layer is cut into convex pieces by ear clipping and still covers its area', () => {
  const ell = oriented([[0, 0], [2, 0], [2, 1], [1, 1], [1, 2], [0, 2]]);
  const pieces = convexPieces(ell);
  assert.ok(pieces.length > 1);
  assert.ok(Math.abs(totalArea(pieces) - 3) < 1e-12);
  const base = { palette: 3, points: [[-1, -1], [3, -1], [3, 3], [-1, 3]] };
  const [baseParts] = visibleParts([base, { palette: 4, points: ell }]);
  assert.ok(!inAny(0.5, 1.5, baseParts) && !inAny(1.5, 0.5, baseParts));
  assert.ok(inAny(1.5, 1.5, baseParts), 'the notch of the L stays visible');
});

test('every catalogue type draws each point in the colour of its top-most layer', () => {
  for (const def of blockCatalogue) {
    for (const open of [false, true]) {
      const layers = layersOf(def.geometry, open);
      const parts = visibleParts(layers);
      for (let x = -3; x <= 3; x += 0.13) {
        for (let y = -3; y <= 3; y += 0.17) {
          let top = -1;
          layers.forEach((layer, i) => {
            if (layer.units !== 'unit' && pointInPolygon(x, y, layer.points)) top = i;
          });
          if (top < 0) continue;
          assert.ok(inAny(x, y, parts[top]), `${def.id} top layer ${top} missing at ${x},${y}`);
        }
      }
    }
  }
});

test('visible parts are computed once per layers list', () => {
  const layers = blockById.get('source.tone').geometry.layers;
  assert.equal(visibleParts(layers), visibleParts(layers));
});

test('selection outline: the outline when the layers fit inside it, else the convex hull', () => {
  const tone = blockById.get('source.tone').geometry;
  assert.equal(Math.abs(signedArea(markOutline(tone))), Math.abs(signedArea(tone.outline)));
  // The MIDI input's body layer reaches the corner (-1, -1) outside its outline.
  const midi = blockById.get('input.midi-controller').geometry;
  assert.ok(!pointInPolygon(-0.9, -0.9, midi.outline));
  const hull = markOutline(midi);
  assert.ok(pointInPolygon(-0.9, -0.9, hull));
  assert.ok(Math.abs(signedArea(hull)) > Math.abs(signedArea(midi.outline)));
  // Specks of the void are not part of its outline.
  const voidShape = blockById.get('power.void').geometry;
  assert.equal(markOutline(voidShape).length, 4);
});

test('growing an outline follows the corner rule', () => {
  const cases = [
    // square corners move diagonally by t on both axes
    { points: [[0, 0], [10, 0], [10, 10], [0, 10]], t: 1, expect: [[-1, -1], [11, -1], [11, 11], [-1, 11]] },
    // a repeated corner is merged first
    { points: [[0, 0], [10, 0], [10, 0], [10, 10], [0, 10]], t: 1, expect: [[-1, -1], [11, -1], [11, 11], [-1, 11]] },
  ];
  for (const { points, t, expect } of cases) {
    const grown = growPolygon(points, t).map(([x, y]) => [Math.round(x * 1e9) / 1e9, Math.round(y * 1e9) / 1e9]);
    const expected = oriented(expect);
    assert.equal(grown.length, expected.length);
    for (const corner of expected) assert.ok(grown.some((g) => g[0] === corner[0] && g[1] === corner[1]), JSON.stringify(grown));
  }
  // A sharp spike is limited to 3t from its corner; a 90° corner sits t·√2 away.
  const spike = growPolygon([[0, 0], [100, 1], [0, 2]], 1);
  const tip = spike.reduce((best, p) => (p[0] > best[0] ? p : best));
  assert.ok(Math.abs(Math.hypot(tip[0] - 100, tip[1] - 1) - 3) < 1e-9);
});

test('hit test uses the outline at the block position; unit specks move with the star', () => {
  const tone = blockById.get('source.tone').geometry;
  assert.ok(outlineHits(tone, 5, 5, 5, 5.5));
  assert.ok(!outlineHits(tone, 5, 5, 5, 7));
  const voidShape = blockById.get('power.void').geometry;
  const anchored = voidShape.layers[1];
  const moved = layerGridPoints(voidShape, anchored, { x: 3, y: -2 });
  assert.ok(Math.abs(moved[0][0] - 3 / voidShape.unitsPerGrid) < 1e-12);
  assert.ok(Math.abs(moved[0][1] + 2 / voidShape.unitsPerGrid) < 1e-12);
  const plain = layerGridPoints(voidShape, voidShape.layers[2], { x: 3, y: -2 });
  assert.ok(Math.abs(plain[0][0] + 3 / voidShape.unitsPerGrid) < 1e-12);
});
