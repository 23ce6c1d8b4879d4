// The 13 colour palettes of the stage and panels, and the colour functions that keep text
// readable on them. Colours are kept as CSS texts "rgba(r,g,b,1)", all opaque.

// Roles shared by every palette: 16 text and outlines, 17-21 menu accents, 22-26 option
// sliders, 27 particles and beams.
export const paletteRoles = Object.freeze({
  txt: 16,
  menu: Object.freeze([17, 18, 19, 20, 21]),
  options: Object.freeze([22, 23, 24, 25, 26]),
  power: 27,
});

// Fixed positions used across the page besides the roles.
export const colourSlot = Object.freeze({
  background: 0,
  divider: 1,
  panel: 2,
  powerOff: 13,
  connection: 15,
});

const paletteRows = [
  [0, "MODE STEREO", [[26,31,33], [40,45,51], [19,28,28], [83,235,201], [255,63,62], [148,170,176], [254,254,93], [39,213,120], [255,244,214], [253,84,65], [255,227,0], [255,255,255], [254,112,98], [255,63,62], [46,38,52], [255,227,0], [255,244,214], [253,84,65], [148,170,176], [39,213,120], [255,63,62], [83,235,201], [83,235,201], [255,63,62], [39,213,120], [148,170,176], [253,84,65], [255,244,214]]],
  [1, "PENCIL CONTROL", [[208,201,206], [255,255,255], [228,223,226], [44,61,130], [255,89,0], [32,170,95], [251,191,26], [158,51,107], [55,54,51], [103,203,245], [211,65,86], [255,255,251], [255,255,255], [211,65,86], [255,174,147], [32,170,95], [55,54,51], [103,203,245], [32,170,95], [158,51,107], [255,89,0], [44,61,130], [44,61,130], [255,89,0], [103,203,245], [158,51,107], [32,170,95], [55,54,51]]],
  [2, "FJORD", [[235,231,232], [224,220,221], [255,255,255], [46,213,190], [213,45,59], [111,63,117], [232,203,0], [70,227,116], [45,44,48], [231,92,88], [57,50,121], [255,255,255], [231,92,88], [213,45,59], [255,255,255], [45,44,48], [45,44,48], [231,92,88], [111,63,117], [70,227,116], [213,45,59], [46,213,190], [46,213,190], [213,45,59], [231,92,88], [70,227,116], [111,63,117], [45,44,48]]],
  [3, "CONSOLE", [[36,33,43], [48,51,72], [39,37,47], [217,32,74], [221,47,95], [16,197,152], [30,206,182], [76,44,65], [202,238,239], [41,40,52], [90,226,197], [255,255,255], [221,47,95], [217,32,74], [41,40,52], [16,197,152], [202,238,239], [217,32,74], [16,197,152], [76,44,65], [221,47,95], [30,206,182], [217,32,74], [221,47,95], [16,197,152], [76,44,65], [30,206,182], [202,238,239]]],
  [4, "FRIENDS", [[227,227,229], [203,205,208], [255,255,255], [255,63,84], [255,91,92], [22,203,174], [58,230,195], [203,205,208], [58,60,83], [45,47,70], [33,35,58], [255,255,255], [255,91,92], [255,63,84], [255,255,255], [45,47,70], [58,60,83], [255,63,84], [22,203,174], [203,205,208], [255,91,92], [58,230,195], [255,63,84], [255,91,92], [45,47,70], [203,205,208], [22,203,174], [58,60,83]]],
  [5, "KORAL", [[236,232,226], [220,217,211], [255,255,255], [54,64,76], [255,173,148], [70,190,205], [172,172,172], [26,189,166], [50,48,44], [101,216,183], [220,217,211], [236,232,226], [236,232,226], [255,173,148], [220,217,211], [50,48,44], [50,48,44], [101,216,183], [70,190,205], [26,189,166], [255,173,148], [54,64,76], [26,189,166], [172,172,172], [101,216,183], [255,173,148], [54,64,76], [50,48,44]]],
  [6, "SEA CUCUMBER", [[28,32,55], [66,69,90], [34,38,63], [63,47,137], [205,40,107], [176,189,208], [36,175,222], [245,230,100], [218,223,233], [141,89,178], [51,202,170], [28,32,55], [176,189,208], [205,40,107], [52,41,103], [32,115,207], [218,223,233], [63,47,137], [141,89,178], [51,202,170], [205,40,107], [36,175,222], [63,47,137], [205,40,107], [141,89,178], [51,202,170], [36,175,222], [218,223,233]]],
  [7, "RIKI", [[246,239,240], [187,174,188], [255,255,255], [69,163,218], [233,220,0], [240,86,102], [25,196,176], [66,143,49], [69,54,86], [25,196,176], [227,78,9], [233,226,215], [233,220,0], [240,86,102], [31,61,73], [240,86,102], [69,54,86], [25,196,176], [240,86,102], [66,143,49], [233,220,0], [69,163,218], [69,163,218], [233,220,0], [25,196,176], [66,143,49], [240,86,102], [69,54,86]]],
  [8, "ARROW MOUNTAIN", [[248,232,205], [204,195,179], [254,239,221], [246,155,0], [246,102,116], [224,69,82], [255,188,165], [142,186,188], [36,33,26], [36,96,38], [141,99,113], [255,255,251], [246,102,116], [224,69,82], [255,188,165], [142,186,188], [36,33,26], [255,188,165], [224,69,82], [142,186,188], [246,102,116], [246,155,0], [246,155,0], [246,102,116], [36,96,38], [142,186,188], [224,69,82], [36,33,26]]],
  [9, "ASH PEAK", [[215,215,215], [193,193,193], [228,228,228], [229,11,67], [240,207,25], [246,165,129], [27,107,62], [91,51,135], [255,255,255], [45,61,156], [254,143,0], [62,62,62], [240,207,25], [246,165,129], [91,51,135], [255,255,255], [62,62,62], [27,107,62], [246,165,129], [255,255,255], [240,207,25], [229,11,67], [229,11,67], [240,207,25], [246,165,129], [27,107,62], [91,51,135], [255,255,255]]],
  [10, "VOLCANOLOGIST", [[30,30,30], [53,56,57], [35,35,35], [229,11,67], [240,197,25], [245,159,121], [252,130,98], [53,51,135], [255,255,255], [143,150,155], [254,149,0], [143,150,155], [240,197,25], [245,159,121], [32,32,32], [255,255,255], [143,150,155], [229,11,67], [255,255,255], [53,51,135], [240,197,25], [254,149,0], [229,11,67], [240,197,25], [143,150,155], [53,51,135], [245,159,121], [255,255,255]]],
  [11, "IKKO", [[238,221,194], [255,255,255], [242,227,204], [55,53,53], [50,80,163], [33,138,105], [163,100,179], [255,255,255], [222,44,74], [71,189,207], [255,170,170], [55,53,53], [255,170,170], [222,44,74], [55,53,53], [255,255,255], [55,53,53], [71,189,207], [33,138,105], [255,255,255], [50,80,163], [55,53,53], [55,53,53], [50,80,163], [71,189,207], [255,255,255], [33,138,105], [222,44,74]]],
  [12, "LUCKY SIGN", [[209,210,212], [244,242,230], [221,221,221], [127,62,152], [0,0,0], [237,27,36], [237,0,140], [33,62,154], [251,204,52], [5,104,57], [244,242,230], [0,0,0], [244,242,230], [237,27,36], [0,0,0], [237,0,140], [0,0,0], [5,104,57], [237,27,36], [33,62,154], [251,204,52], [127,62,152], [127,62,152], [0,0,0], [5,104,57], [33,62,154], [237,27,36], [0,0,0]]],
];

function rgbaText([r, g, b]) {
  return `rgba(${r},${g},${b},1)`;
}

/** The palettes in index order: {index, name, colors: 28 CSS texts, roles}. */
export const palettes = Object.freeze(paletteRows.map(([index, name, rgb]) => Object.freeze({
  index,
  name,
  colors: Object.freeze(rgb.map(rgbaText)),
  roles: paletteRoles,
})));

export const lastPaletteIndex = palettes.length - 1;

/** The palette for a stored or chosen index: unreadable gives 0, above the last gives the last. */
export function paletteAt(index) {
  const n = Math.floor(Number(index));
  if (!Number.isFinite(n) || n < 0) return palettes[0];
  return palettes[Math.min(n, lastPaletteIndex)];
}

/**
 * Reads a colour text as [r, g, b] in 0..255: a six-digit hexadecimal colour after "#", else the
 * first three numbers the text contains; null when neither is there.
 */
export function parseColour(text) {
  const s = String(text ?? '');
  const hex = /#([0-9a-f]{6})/i.exec(s);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
  }
  const numbers = s.match(/-?\d+(\.\d+)?/g);
  if (!numbers || numbers.length < 3) return null;
  return numbers.slice(0, 3).map(Number);
}

/** A palette is dark when colour 0's plain weighted brightness is below one half. */
export function isDarkPalette(palette) {
  const [r, g, b] = parseColour(palette.colors[colourSlot.background]) ?? [0, 0, 0];
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 < 0.5;
}

function linearChannel(c) {
  const v = c / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

/** WCAG relative luminance of a colour text (0 black .. 1 white); unreadable text counts as black. */
export function relativeLuminance(colour) {
  const [r, g, b] = parseColour(colour) ?? [0, 0, 0];
  return 0.2126 * linearChannel(r) + 0.7152 * linearChannel(g) + 0.0722 * linearChannel(b);
}

/** WCAG contrast ratio of two colours, 1..21. */
export function contrastRatio(a, b) {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// Below this contrast (WCAG AA for body text) the alternative colour is considered.
const readableContrast = 4.5;

/** The preferred colour, unless it reads poorly on the background and the alternative reads better. */
export function readableTextColour(background, preferred, alternative) {
  const preferredContrast = contrastRatio(preferred, background);
  if (preferredContrast < readableContrast && contrastRatio(alternative, background) > preferredContrast) {
    return alternative;
  }
  return preferred;
}

/** Text colour on a background: palette colour 16, else colour 2 when that reads better. */
export function TextColourOn(palette, background) {
  return readableTextColour(background, palette.colors[paletteRoles.txt], palette.colors[colourSlot.panel]);
}

/**
 * Draws a text over a bar (a slider's filled part behind its label): the preferred colour outside
 * the bar and, when a different colour reads better on the bar, that colour clipped to the bar.
 * `drawText(colour)` draws the text once; `bar` is {x, y, width, height, colour}.
 */
export function drawTextOverBar(context, bar, preferred, alternative, drawText) {
  const onBar = readableTextColour(bar.colour, preferred, alternative);
  if (onBar === preferred) {
    drawText(preferred);
    return;
  }
  context.save();
  context.beginPath();
  context.rect(0, 0, context.canvas.width, context.canvas.height);
  context.rect(bar.x, bar.y, bar.width, bar.height);
  context.clip('evenodd');
  drawText(preferred);
  context.restore();
  context.save();
  context.beginPath();
  context.rect(bar.x, bar.y, bar.width, bar.height);
  context.clip();
  drawText(onBar);
  context.restore();
}
