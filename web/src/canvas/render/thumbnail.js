// The patch thumbnail: the blocks' area of the stage, scaled into the output with an optional
// caption along its bottom.
import { colourSlot, paletteRoles } from '../shapes/palettes.js';
import { gridToDevice } from './screenMetrics.js';

// Room (grid cells) kept around the blocks.
const thumbnailMargin = 3;

/** The source rectangle (device pixels of the stage canvas) for an output of width x height. */
export function thumbnailArea(m, blocks, width, height) {
  let box = { x0: 0, y0: 0, x1: m.width, y1: m.height };
  if (blocks.length > 0) {
    const corners = blocks.flatMap((b) => [
      gridToDevice(m, b.x - thumbnailMargin, b.y - thumbnailMargin),
      gridToDevice(m, b.x + thumbnailMargin, b.y + thumbnailMargin),
    ]);
    box = {
      x0: Math.min(...corners.map((c) => c[0])),
      y0: Math.min(...corners.map((c) => c[1])),
      x1: Math.max(...corners.map((c) => c[0])),
      y1: Math.max(...corners.map((c) => c[1])),
    };
  }
  const boxWidth = box.x1 - box.x0;
  const boxHeight = box.y1 - box.y0;
  let areaWidth = Math.max(boxWidth, (boxHeight * width) / height, m.width * 0.5);
  let areaHeight = (areaWidth * height) / width;
  if (areaWidth > m.width) {
    areaWidth = m.width;
    areaHeight = (areaWidth * height) / width;
    if (areaHeight > m.height) {
      areaHeight = m.height;
      areaWidth = (areaHeight * width) / height;
    }
  }
  const cx = (box.x0 + box.x1) / 2;
  const cy = (box.y0 + box.y1) / 2;
  const x = Math.min(Math.max(cx - areaWidth / 2, 0), Math.max(0, m.width - areaWidth));
  const y = Math.min(Math.max(cy - areaHeight / 2, 0), Math.max(0, m.height - areaHeight));
  return { x, y, width: areaWidth, height: areaHeight };
}

/** Shortens a text until measure(text) fits, ending it with "…" (trailing spaces dropped first). */
export function fitText(text, room, measure) {
  if (measure(text) <= room) return text;
  let cut = text;
  while (cut.length > 0) {
    cut = cut.slice(0, -1);
    const candidate = `${cut.trimEnd()}…`;
    if (measure(candidate) <= room) return candidate;
  }
  return '';
}

const captionFont = 'Dosis, Arial, Helvetica, sans-serif';

function drawCaption(context, width, height, palette, { title, author }) {
  const s = width / 1200;
  const size = Math.round(30 * s);
  const margin = Math.round(44 * s);
  const baseline = height - Math.round(36 * s);
  context.fillStyle = palette.colors[paletteRoles.txt];
  context.textBaseline = 'alphabetic';
  if ('letterSpacing' in context) context.letterSpacing = `${Math.round(2 * s)}px`;
  const fontAt = (weight) => `${weight} ${size}px ${captionFont}`;
  const measure = (weight) => (text) => {
    context.font = fontAt(weight);
    return context.measureText(text).width;
  };
  const brand = 'VESKMURL';
  const brandWidth = measure(200)(brand);
  context.font = fontAt(200);
  context.globalAlpha = 0.55;
  context.fillText(brand, width - margin - brandWidth, baseline);
  const room = width - 3 * margin - brandWidth;
  const titleText = String(title ?? '').trim().toUpperCase();
  if (!titleText) {
    context.globalAlpha = 1;
    return;
  }
  let authorText = author ? ` — BY ${String(author).toUpperCase()}` : '';
  authorText = authorText ? fitText(authorText, Math.min(room / 2, measure(200)(authorText)), measure(200)) : '';
  const authorWidth = authorText ? measure(200)(authorText) : 0;
  const shownTitle = fitText(titleText, room - authorWidth, measure(400));
  context.font = fontAt(400);
  context.globalAlpha = 1;
  context.fillText(shownTitle, margin, baseline);
  if (authorText) {
    const titleWidth = measure(400)(shownTitle);
    context.font = fontAt(200);
    context.globalAlpha = 0.7;
    context.fillText(authorText, margin + titleWidth, baseline);
  }
  context.globalAlpha = 1;
}

/** Draws the thumbnail of `source` (the stage drawn without user interface) into `out`. */
export function drawThumbnail(out, source, m, blocks, palette, caption) {
  const context = out.getContext('2d');
  const area = thumbnailArea(m, blocks, out.width, out.height);
  context.fillStyle = palette.colors[colourSlot.background];
  context.fillRect(0, 0, out.width, out.height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, area.x, area.y, area.width, area.height, 0, 0, out.width, out.height);
  if (caption) drawCaption(context, out.width, out.height, palette, caption);
}
