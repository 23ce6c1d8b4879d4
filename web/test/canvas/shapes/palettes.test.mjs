import test from 'node:test';
import assert from 'node:assert/strict';
import {
  TextColourOn, contrastRatio, isDarkPalette, paletteAt, palettes, parseColour, relativeLuminance,
} from '../../../src/canvas/shapes/palettes.js';

// Colours 0 (background), 2 (panel), 16 (text) and 27 (power) of each palette, as tabled.
const table = [
  ['MODE STEREO', [26, 31, 33], [19, 28, 28], [255, 244, 214], [255, 244, 214]],
  ['PENCIL CONTROL', [208, 201, 206], [228, 223, 226], [55, 54, 51], [55, 54, 51]],
  ['FJORD', [235, 231, 232], [255, 255, 255], [45, 44, 48], [45, 44, 48]],
  ['CONSOLE', [36, 33, 43], [39, 37, 47], [202, 238, 239], [202, 238, 239]],
  ['FRIENDS', [227, 227, 229], [255, 255, 255], [58, 60, 83], [58, 60, 83]],
  ['KORAL', [236, 232, 226], [255, 255, 255], [50, 48, 44], [50, 48, 44]],
  ['SEA CUCUMBER', [28, 32, 55], [34, 38, 63], [218, 223, 233], [218, 223, 233]],
  ['RIKI', [246, 239, 240], [255, 255, 255], [69, 54, 86], [69, 54, 86]],
  ['ARROW MOUNTAIN', [248, 232, 205], [254, 239, 221], [36, 33, 26], [36, 33, 26]],
  ['ASH PEAK', [215, 215, 215], [228, 228, 228], [62, 62, 62], [255, 255, 255]],
  ['VOLCANOLOGIST', [30, 30, 30], [35, 35, 35], [143, 150, 155], [255, 255, 255]],
  ['IKKO', [238, 221, 194], [242, 227, 204], [55, 53, 53], [222, 44, 74]],
  ['LUCKY SIGN', [209, 210, 212], [221, 221, 221], [0, 0, 0], [0, 0, 0]],
];
const css = ([r, g, b]) => `rgba(${r},${g},${b},1)`;

test('the 13 palettes hold the tabled colours and the shared roles', () => {
  assert.equal(palettes.length, 13);
  table.forEach(([name, c0, c2, c16, c27], index) => {
    const p = palettes[index];
    assert.equal(p.index, index);
    assert.equal(p.name, name);
    assert.equal(p.colors.length, 28);
    assert.ok(p.colors.every((c) => /^rgba\(\d+,\d+,\d+,1\)$/.test(c)));
    assert.deepEqual([p.colors[0], p.colors[2], p.colors[16], p.colors[27]], [c0, c2, c16, c27].map(css));
    assert.deepEqual(p.roles, { txt: 16, menu: [17, 18, 19, 20, 21], options: [22, 23, 24, 25, 26], power: 27 });
  });
  // A few inner positions, to catch a shifted row.
  assert.equal(palettes[3].colors[8], css([202, 238, 239]));
  assert.equal(palettes[6].colors[14], css([52, 41, 103]));
  assert.equal(palettes[11].colors[21], css([55, 53, 53]));
});

test('dark test on colour 0', () => {
  const dark = palettes.filter(isDarkPalette).map((p) => p.index);
  assert.deepEqual(dark, [0, 3, 6, 10]);
});

test('stored theme indices map to palettes, unreadable ones to 0 and large ones to the last', () => {
  for (const [stored, index] of [['3', 3], ['99', 12], [null, 0], ['x', 0], [-2, 0], [12, 12]]) {
    assert.equal(paletteAt(stored).index, index, String(stored));
  }
});

test('colour texts, luminance and contrast', () => {
  assert.deepEqual(parseColour('#FF8000'), [255, 128, 0]);
  assert.deepEqual(parseColour('rgba(1,2,3,1)'), [1, 2, 3]);
  assert.equal(parseColour('none'), null);
  assert.equal(relativeLuminance('#ffffff'), 1);
  assert.equal(contrastRatio('#000000', '#ffffff'), 21);
  assert.equal(contrastRatio('#ffffff', '#000000'), 21);
});

test('LUCKY SIGN: black text on its light grey, colour 2 on black', () => {
  const lucky = palettes[12];
  assert.equal(TextColourOn(lucky, lucky.colors[0]), css([0, 0, 0]));
  assert.equal(TextColourOn(lucky, 'rgba(0,0,0,1)'), css([221, 221, 221]));
  // A readable text colour is kept even where the alternative would read better.
  const stereo = palettes[0];
  assert.equal(TextColourOn(stereo, stereo.colors[0]), stereo.colors[16]);
});
