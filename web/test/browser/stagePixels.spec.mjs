// The renderer in Chromium: every block type drawn in its palette colours where its layers are,
// the hit test agreeing with the drawing, particles and beams in the power colour.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openSourcePage } from './sourcePage.mjs';

let session;
test.before(async () => {
  session = await openSourcePage({ width: 600, height: 600 });
  // A renderer on a fresh 600 x 600 canvas at pixel ratio 1, for the tests below.
  await session.page.evaluate(() => {
    window.makeRenderer = async (paletteIndex, random = Math.random) => {
      const { StageRenderer } = await import('/src/canvas/render/StageRenderer.js');
      const { palettes } = await import('/src/canvas/shapes/palettes.js');
      const canvas = document.createElement('canvas');
      const renderer = new StageRenderer({
        canvas, palette: palettes[paletteIndex], random,
        viewport: () => ({ cssWidth: 600, cssHeight: 600, pixelRatio: 1 }),
        createCanvas: (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h }),
      });
      return { renderer, palette: palettes[paletteIndex], context: canvas.getContext('2d', { willReadFrequently: true }) };
    };
  });
});
test.after(async () => { await session?.close(); });

test('each block type at zoom 1 and 2 shows its layer colours at sampled points, and hits where drawn', async () => {
  const report = await session.page.evaluate(async () => {
    const { parseColour } = await import('/src/canvas/shapes/palettes.js');
    const { blockCatalogue } = await import('/src/generated/blocks.gen-1IsnkuPv.js');
    const { pointInPolygon, pointOnEdge } = await import('/src/canvas/shapes/polygon.js');
    const { gridToDevice } = await import('/src/canvas/render/screenMetrics.js');
    const { renderer: r, palette, context } = await window.makeRenderer(4);
    const failures = [];
    let samples = 0;
    const farFromEdges = (x, y, polygon, margin) => !pointOnEdge(x, y, polygon, margin);
    for (const def of blockCatalogue) {
      for (const zoom of [1, 2]) {
        r.setView(zoom, { x: 0, y: 0 });
        for (const e of r.allBlocks()) r.removeBlock(e.block.id);
        r.upsertBlock({ id: 1, type: def.id, x: 0, y: 0 });
        r.update();
        const margin = 2 / r.m.scaledGridSize; // two pixels, in grid units
        const layers = def.geometry.layers.filter((l) => l.units !== 'unit');
        for (let gx = -3; gx <= 3; gx += 0.25) {
          for (let gy = -3; gy <= 3; gy += 0.25) {
            let top = null;
            let nearEdge = false;
            for (const layer of layers) {
              if (!farFromEdges(gx, gy, layer.points, margin)) nearEdge = true;
              if (pointInPolygon(gx, gy, layer.points)) top = layer;
            }
            const nearSpeck = def.geometry.layers.some((l) => l.units === 'unit'
              && l.points.some(([ux, uy]) => Math.hypot(ux / 15 - gx, uy / 15 - gy) < 1.2));
            if (nearEdge || nearSpeck || !farFromEdges(gx, gy, def.geometry.outline, margin)) continue;
            const [sx, sy] = gridToDevice(r.m, gx, gy);
            const pixel = [...context.getImageData(Math.floor(sx), Math.floor(sy), 1, 1).data].slice(0, 3);
            const expected = parseColour(palette.colors[top ? top.palette : 0]);
            samples++;
            // Cut lines inside a layer may leave at most a unit or two of antialiasing.
            if (pixel.some((c, i) => Math.abs(c - expected[i]) > 2)) failures.push(`${def.id} z${zoom} (${gx},${gy}) ${pixel} != ${expected}`);
            const hit = r.hitTest(Math.floor(sx) + 0.5, Math.floor(sy) + 0.5) === 1;
            const inOutline = pointInPolygon(gx, gy, def.geometry.outline);
            if (hit !== inOutline) failures.push(`${def.id} z${zoom} (${gx},${gy}) hit ${hit}`);
            if (top && !hit && def.id !== 'input.midi-controller') failures.push(`${def.id} z${zoom} (${gx},${gy}) drawn but not hit`);
          }
        }
      }
    }
    return { failures: failures.slice(0, 20), count: failures.length, samples };
  });
  assert.ok(report.samples > 47 * 2 * 20, `only ${report.samples} samples`);
  assert.deepEqual(report.failures, [], `${report.count} failures`);
  assert.deepEqual(session.errors, []);
});

test('particles are diamonds and beams segments in the power colour; an unchanged snapshot draws nothing', async () => {
  const result = await session.page.evaluate(async () => {
    const { gridToDevice } = await import('/src/canvas/render/screenMetrics.js');
    const { renderer: r, palette, context } = await window.makeRenderer(0, () => 0.5);
    const at = (gx, gy) => {
      const [x, y] = gridToDevice(r.m, gx, gy);
      return [...context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data].slice(0, 3).join();
    };
    r.setView(4, { x: 0, y: 0 });
    r.setParticles([3, 3, 3]);
    r.setBeams([-6, -4, 6, -4]);
    r.update();
    const diamond = { centre: at(3, 3), insideTip: at(3 + 2 / 15, 3), beyondTip: at(3 + 4 / 15, 3), corner: at(3 + 2 / 15, 3 + 2 / 15) };
    const beam = { middle: at(0, -4), off: at(0, -3.5) };
    const before = r.drawCount;
    for (let i = 0; i < 3; i++) {
      r.setParticles([3, 3, 3]);
      r.setBeams([-6, -4, 6, -4]);
      r.update();
    }
    const whileMoving = r.drawCount - before;
    r.setParticles([]); r.setBeams([]); r.update();
    const afterClear = r.drawCount;
    for (let i = 0; i < 3; i++) { r.setParticles([]); r.setBeams([]); r.setPowered([]); r.update(); }
    return { diamond, beam, whileMoving, quiet: r.drawCount - afterClear, power: palette.colors[27], background: palette.colors[0] };
  });
  const rgb = (css) => css.match(/\d+/g).slice(0, 3).join();
  assert.equal(result.diamond.centre, rgb(result.power));
  assert.equal(result.diamond.insideTip, rgb(result.power));
  assert.equal(result.diamond.beyondTip, rgb(result.background));
  assert.equal(result.diamond.corner, rgb(result.background), 'a diamond, not a square');
  assert.equal(result.beam.middle, rgb(result.power));
  assert.equal(result.beam.off, rgb(result.background));
  assert.equal(result.whileMoving, 3, 'moving particles redraw every snapshot');
  assert.equal(result.quiet, 0);
});

test('the pressed look shows every layer whole at half opacity, overlaps included', async () => {
  const result = await session.page.evaluate(async () => {
    const { parseColour } = await import('/src/canvas/shapes/palettes.js');
    const { gridToDevice } = await import('/src/canvas/render/screenMetrics.js');
    const { renderer: r, palette, context } = await window.makeRenderer(4);
    r.setView(2, { x: 0, y: 0 });
    // The tone: layer 0 (palette 5) under layer 1 (palette 8) at (-0.8, 0.2); layer 0 alone at (1, 0.3).
    r.upsertBlock({ id: 1, type: 'source.tone', x: 0, y: 0 });
    r.setMarks({ pressedId: 1 });
    r.update();
    const at = (gx, gy) => {
      const [x, y] = gridToDevice(r.m, gx, gy);
      return [...context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data].slice(0, 3);
    };
    const mix = (below, colour) => below.map((c, i) => c * 0.5 + colour[i] * 0.5);
    const bg = parseColour(palette.colors[0]);
    const c5 = parseColour(palette.colors[5]);
    const c8 = parseColour(palette.colors[8]);
    return { single: at(1, 0.3), expectSingle: mix(bg, c5), overlap: at(-0.8, 0.2), expectOverlap: mix(mix(bg, c5), c8) };
  });
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
  assert.ok(near(result.single, result.expectSingle), JSON.stringify(result));
  assert.ok(near(result.overlap, result.expectOverlap), JSON.stringify(result));
});

test('overlapping blocks keep their draw order; the block brought to the front shows', async () => {
  const result = await session.page.evaluate(async () => {
    const { gridToDevice } = await import('/src/canvas/render/screenMetrics.js');
    const { renderer: r, palette, context } = await window.makeRenderer(4);
    r.setView(2, { x: 0, y: 0 });
    // The tone's cream layer (palette 8) and the filter's left layer (palette 4) share (0.5, 0).
    r.upsertBlock({ id: 1, type: 'source.tone', x: 0, y: 0 });
    r.upsertBlock({ id: 2, type: 'fx.filter', x: 1.2, y: 0 });
    r.upsertBlock({ id: 3, type: 'source.tone', x: 8, y: 0 });
    const at = (gx, gy) => {
      const [x, y] = gridToDevice(r.m, gx, gy);
      const d = context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data;
      return `rgba(${d[0]},${d[1]},${d[2]},1)`;
    };
    r.update();
    const filterOnTop = at(0.5, 0);
    r.toFront(1);
    r.update();
    return { filterOnTop, toneOnTop: at(0.5, 0), alone: at(8.3, -1.2), c4: palette.colors[4], c8: palette.colors[5] };
  });
  assert.equal(result.filterOnTop, result.c4);
  assert.notEqual(result.toneOnTop, result.c4);
  assert.equal(result.alone, result.c4, 'a block standing alone draws its top layer as ever');
});
