// The busy-world draw-pass benchmark, run inside a started page (it uses the page's own stage
// renderer through window.__vm_probe): 100 blocks with 99 connections, 12 beams and 4,000
// particles that move every frame. Evaluated as an expression; resolves {mean, median, p95}
// in milliseconds per draw pass. FRAMES is replaced by the caller.
(async () => {
  const frames = FRAMES;
  const r = window.__vm_probe.renderer;
  const types = ['source.tone', 'fx.filter', 'power.emitter', 'fx.reverb', 'power.laser', 'source.sample', 'power.gate', 'fx.eq', 'power.void', 'input.midi-controller'];
  let seed = 1;
  const random = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  for (let id = 1; id <= 100; id++) {
    r.upsertBlock({ id: 1000 + id, type: types[id % types.length], x: (id % 20) * 3 - 30, y: Math.floor(id / 20) * 4 - 10, star: { x: 2, y: -3 } });
  }
  const pairs = [];
  for (let id = 1; id < 100; id++) pairs.push(1000 + id, 1001 + id);
  r.setConnections(pairs);
  r.setPowered(pairs.filter((_, i) => i % 4 === 0));
  const particles = new Float32Array(4000 * 3);
  const beams = new Float32Array(12 * 4);
  const context = r.context;
  const times = [];
  for (let frame = 0; frame < frames; frame++) {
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
    context.getImageData(0, 0, 1, 1); // waits until the drawing is done
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const mean = times.reduce((s, t) => s + t, 0) / times.length;
  return JSON.stringify({ mean, median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] });
})()
