// Benchmark, run by hand: the stage draw pass for a busy world (about 4,000 particles, 12 beams,
// 100 blocks with their connections) in Chromium, reported against the 60 Hz frame budget.
//   node web/test/bench/drawPass.bench.mjs [frames]
import { openSourcePage } from '../browser/sourcePage.mjs';

const frames = Number(process.argv[2] ?? 300);
const session = await openSourcePage({ width: 1280, height: 800 });
const result = await session.page.evaluate(async (frameCount) => {
  const { StageRenderer } = await import('/src/canvas/render/StageRenderer.js');
  const { palettes } = await import('/src/canvas/shapes/palettes.js');
  const { blockCatalogue } = await import('/src/generated/blocks.gen-1IsnkuPv.js');
  const canvas = document.createElement('canvas');
  document.body.appendChild(canvas);
  let seed = 1;
  const random = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const r = new StageRenderer({
    canvas, palette: palettes[0], random,
    viewport: () => ({ cssWidth: 1280, cssHeight: 800, pixelRatio: 1 }),
    createCanvas: (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h }),
  });
  for (let id = 1; id <= 100; id++) {
    r.upsertBlock({ id, type: blockCatalogue[id % blockCatalogue.length].id, x: (id % 20) * 3 - 30, y: Math.floor(id / 20) * 4 - 10 });
  }
  const pairs = [];
  for (let id = 1; id < 100; id++) pairs.push([id, id + 1]);
  r.setConnections(pairs);
  r.setPowered(pairs.filter((_, i) => i % 2 === 0).map(([a]) => a));
  const particles = new Float32Array(4000 * 3);
  const beams = new Float32Array(12 * 4);
  const times = [];
  for (let frame = 0; frame < frameCount; frame++) {
    for (let i = 0; i < 4000; i++) {
      particles[i * 3] = random() * 60 - 30;
      particles[i * 3 + 1] = random() * 36 - 18;
      particles[i * 3 + 2] = 0.5 + random();
    }
    for (let i = 0; i < 48; i++) beams[i] = random() * 50 - 25;
    r.setParticles(particles);
    r.setBeams(beams);
    const start = performance.now();
    r.update();
    canvas.getContext('2d').getImageData(0, 0, 1, 1); // wait for the drawing to finish
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const mean = times.reduce((s, t) => s + t, 0) / times.length;
  return { mean, median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] };
}, frames);
const budget = 1000 / 60;
console.log(`draw pass, 100 blocks, 99 connections, 12 beams, 4000 particles, ${frames} frames (Chromium, software):`);
console.log(`  mean ${result.mean.toFixed(2)} ms, median ${result.median.toFixed(2)} ms, p95 ${result.p95.toFixed(2)} ms`);
console.log(`  ${(result.mean / budget * 100).toFixed(1)} % of a 60 Hz frame; sustains about ${Math.min(1000 / result.mean, 9999).toFixed(0)} frames/s on the draw pass alone`);
await session.close();
