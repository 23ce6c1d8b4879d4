// The patches panel's drawing helpers, shared by all its pages so they look alike: fonts, text
// lines, buttons, list rows, the tab strip, the close cross and hit boxes. Sizes are in units of
// ui.Unit; every drawn control records a box {name, x, y, w, h, ...} in device pixels, so a press
// finds what it landed on. Colours are palette slots: 2 the panel, 4 buttons, 16 text.

export const buttonUnits = 40;
export const rowUnits = (ui) => (ui.Metrics?.Form === 'phone' ? 48 : 40);
export const tabStripUnits = 60;
export const disabledAlpha = 0.35;

export const patchesFont = (ui, px, weight = 400) => `${weight} ${Math.round(px * ui.Unit)}px Dosis`;
export const colour = (ui, slot) => ui.Palette?.[slot] ?? '#000';

/** The box under a point, or null. */
export function boxAt(boxes, [x, y]) {
  return boxes.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
}

/** The centre of the named box, or null. */
export function centreOf(boxes, name) {
  const b = boxes.find((box) => box.name === name);
  return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2 } : null;
}

/** One line of text; returns its width. options: align, px (units), weight, alpha, slot, maxWidth. */
export function drawText(ctx, ui, text, x, y, { align = 'left', px = 10, weight = 400, alpha = 1, slot = 16, maxWidth } = {}) {
  ctx.font = patchesFont(ui, px, weight);
  ctx.textAlign = align;
  ctx.textBaseline = 'middle';
  ctx.fillStyle = colour(ui, slot);
  ctx.globalAlpha = alpha;
  if (maxWidth) ctx.fillText(text, x, y, Math.max(1, maxWidth));
  else ctx.fillText(text, x, y);
  ctx.globalAlpha = 1;
  return Math.min(ctx.measureText(text).width, maxWidth ?? Infinity);
}

/** Word-wrapped lines centred or left-aligned from y down; returns the height used. */
export function drawLines(ctx, ui, text, x, y, width, { align = 'center', px = 9, weight = 400, alpha = 0.8, lineUnits = 14 } = {}) {
  ctx.font = patchesFont(ui, px, weight);
  const words = String(text).split(/\s+/).filter(Boolean);
  const lines = [];
  let line = '';
  for (const word of words) {
    const candidate = line ? `${line} ${word}` : word;
    if (line && ctx.measureText(candidate).width > width) {
      lines.push(line);
      line = word;
    } else line = candidate;
  }
  if (line) lines.push(line);
  const step = lineUnits * ui.Unit;
  lines.forEach((l, i) => drawText(ctx, ui, l, x, y + (i + 0.5) * step, { align, px, weight, alpha }));
  return lines.length * step;
}

/**
 * A button with its label upper-cased; disabled buttons are faded and record no box.
 * spec: {name, text, x, y, w, h?, disabled?, outline?, item?}
 */
export function drawButton(ctx, ui, boxes, { name, text, x, y, w, h = buttonUnits * ui.Unit, disabled = false, outline = false, ...rest }) {
  const u = ui.Unit;
  ctx.save();
  ctx.globalAlpha = disabled ? disabledAlpha : 1;
  if (outline) {
    ctx.strokeStyle = colour(ui, 16);
    ctx.lineWidth = Math.max(1, u);
    ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  } else {
    ctx.fillStyle = colour(ui, 4);
    ctx.fillRect(x, y, w, h);
  }
  ctx.font = patchesFont(ui, 10, 600);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = colour(ui, outline ? 16 : 2);
  ctx.fillText(String(text).toUpperCase(), x + w / 2, y + h / 2, Math.max(1, w - 8 * u));
  ctx.restore();
  if (!disabled) boxes.push({ name, x, y, w, h, ...rest });
}

/** The bin mark of removable rows. */
export function drawBin(ctx, ui, boxes, name, x, y, size, extra = {}) {
  const u = ui.Unit;
  ctx.save();
  ctx.strokeStyle = colour(ui, 16);
  ctx.lineWidth = Math.max(1, u);
  const l = x + size * 0.25;
  const r = x + size * 0.75;
  ctx.beginPath();
  ctx.moveTo(x + size * 0.18, y + size * 0.3); ctx.lineTo(x + size * 0.82, y + size * 0.3);
  ctx.moveTo(x + size * 0.4, y + size * 0.3); ctx.lineTo(x + size * 0.42, y + size * 0.2);
  ctx.lineTo(x + size * 0.58, y + size * 0.2); ctx.lineTo(x + size * 0.6, y + size * 0.3);
  ctx.moveTo(l, y + size * 0.3); ctx.lineTo(l + size * 0.04, y + size * 0.82);
  ctx.lineTo(r - size * 0.04, y + size * 0.82); ctx.lineTo(r, y + size * 0.3);
  ctx.stroke();
  ctx.restore();
  boxes.push({ name, x, y, w: size, h: size, ...extra });
}

/**
 * A list row: the name upper-cased above its detail at the left, then its buttons at the right
 * ([{name, text, width (units)}]), then a bin when `bin` names one. Returns nothing; boxes carry
 * `index` so the page knows the row.
 */
export function drawRow(ctx, ui, boxes, { x, y, w, h, name, detail, buttons = [], bin = null, index }) {
  const u = ui.Unit;
  const binSize = 24 * u;
  // The bin's place is kept in every row, so the buttons line up down the list.
  let right = x + w - binSize;
  if (bin) drawBin(ctx, ui, boxes, bin, right, y + (h - binSize) / 2, binSize, { index });
  right -= 8 * u;
  for (const b of [...buttons].reverse()) {
    const bw = (b.width ?? 60) * u;
    right -= bw;
    drawButton(ctx, ui, boxes, { name: b.name, text: b.text, x: right, y: y + (h - 28 * u) / 2, w: bw, h: 28 * u, index, outline: b.outline });
    right -= 6 * u;
  }
  const textWidth = right - x - 8 * u;
  drawText(ctx, ui, String(name).toUpperCase(), x, y + h * 0.36, { px: 10, weight: 600, maxWidth: textWidth });
  drawText(ctx, ui, detail ?? '', x, y + h * 0.72, { px: 8, alpha: 0.6, maxWidth: textWidth });
  ctx.save();
  ctx.globalAlpha = 0.15;
  ctx.fillStyle = colour(ui, 16);
  ctx.fillRect(x, y + h - Math.max(1, 0.5 * u), w, Math.max(1, 0.5 * u));
  ctx.restore();
}

/** The tab strip centred at the top with the close cross right of it; records tab0.. and close. */
export function drawTabs(ctx, ui, boxes, labels, selected, top) {
  const u = ui.Unit;
  ctx.font = patchesFont(ui, 14, 600);
  const widths = labels.map((l) => ctx.measureText(l.toUpperCase()).width + 50 * u);
  let x = (ui.Width - widths.reduce((a, b) => a + b, 0)) / 2;
  const h = tabStripUnits * u;
  labels.forEach((label, i) => {
    const on = i === selected;
    drawText(ctx, ui, label.toUpperCase(), x + widths[i] / 2, top + h / 2, { align: 'center', px: 14, weight: 600, alpha: on ? 1 : 0.5 });
    if (on) {
      ctx.fillStyle = colour(ui, 16);
      ctx.fillRect(x + 18 * u, top + h - 12 * u, widths[i] - 36 * u, 2 * u);
    }
    boxes.push({ name: `tab${i}`, x, y: top, w: widths[i], h });
    x += widths[i];
  });
  drawCross(ctx, ui, boxes, 'close', x + 10 * u, top + h / 2 - 10 * u, 20 * u);
}

export function drawCross(ctx, ui, boxes, name, x, y, size) {
  ctx.save();
  ctx.strokeStyle = colour(ui, 16);
  ctx.lineWidth = Math.max(1, 2 * ui.Unit);
  ctx.beginPath();
  ctx.moveTo(x, y); ctx.lineTo(x + size, y + size);
  ctx.moveTo(x + size, y); ctx.lineTo(x, y + size);
  ctx.stroke();
  ctx.restore();
  boxes.push({ name, x: x - size / 2, y: y - size / 2, w: size * 2, h: size * 2 });
}

/** The loading mark: three dots that pulse in turn at `now` (ms). */
export function drawLoading(ctx, ui, cx, cy, now) {
  const u = ui.Unit;
  ctx.save();
  ctx.fillStyle = colour(ui, 16);
  for (let i = 0; i < 3; i += 1) {
    const phase = ((now / 600 - i / 3) % 1 + 1) % 1;
    ctx.globalAlpha = 0.25 + 0.75 * Math.max(0, Math.sin(phase * Math.PI));
    ctx.beginPath();
    ctx.arc(cx + (i - 1) * 12 * u, cy, 3 * u, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}
