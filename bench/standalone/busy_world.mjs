// Prints the busy world as a patch document: the layout of the engine benchmarks' busy patch
// (tests/engine/BusyPatch.h) in the document's terms: a ring of 64 self-powered emitters aimed at
// the middle, a 7 x 7 field of sources with their power and logic blocks, prisms and gates, voids
// at the rim, eight turning powered lasers and four sound-lasers on live input.
const blocks = [];
let n = 0;
const put = (type, x, y, params = {}) => {
  const id = `b${++n}`;
  blocks.push({ id, type, x: Math.round(x), y: Math.round(y), params });
  return id;
};
for (let i = 0; i < 64; i++) {
  const a = (2 * Math.PI * i) / 64;
  put('power.emitter', 60 * Math.cos(a), 60 * Math.sin(a), {
    angle: (a * 180) / Math.PI + 180 + (i % 7) - 3, selfPoweredMode: true, speed: 2 + (i % 4), range: 2000,
    ...(i % 4 === 0 ? { sync: true, division: 0.0625 } : {}),
  });
}
for (let gx = -3; gx <= 3; gx++) {
  for (let gy = -3; gy <= 3; gy++) {
    const x = gx * 12, y = gy * 12, cell = (gx + 3) * 7 + (gy + 3);
    switch (cell % 6) {
      case 0: put('source.tone', x, y); put('power.pulse', x + 3, y); break;
      case 1: put('source.tone', x, y); put('power.counter', x + 3, y); break;
      case 2: put('source.noise', x, y); put('power.chance', x + 3, y); break;
      case 3: put('source.tone', x, y); put('power.power', x + 3, y, { cutByHits: 1 }); break;
      case 4: put('power.prism', x, y, { streams: 3, rotate: 100 + cell }); break;
      default: put('power.toggle', x, y); put('power.gate', x + 3, y); put('source.tone', x + 5, y + 3);
    }
  }
}
for (let i = 0; i < 16; i++) {
  const a = (2 * Math.PI * (i + 0.5)) / 16;
  put('power.void', 75 * Math.cos(a), 75 * Math.sin(a));
}
for (let i = 0; i < 8; i++) {
  const a = (2 * Math.PI * i) / 8, x = 45 * Math.cos(a), y = 45 * Math.sin(a);
  put('power.laser', x, y, { angle: -90 + 45 * i, range: 1200, rotate: 40 + 10 * i });
  put('power.power', x + 3, y);
}
for (let i = 0; i < 4; i++) {
  const x = -20 + 13 * i, y = 55;
  put('source.audio-in', x, y);
  put('power.sound-laser', x + 3, y, { range: 900 });
}
process.stdout.write(JSON.stringify({ format: 'veskmurl.patch', version: 2, blocks, view: { x: 0, y: 0, zoom: 0.3 } }));
