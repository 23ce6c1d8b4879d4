// Drawing of the options panel's rows into its canvas (panel coordinates: x from the panel's left
// edge, y from its vertical middle). env: u, margin, range, width, palette, block, text (text
// colour), panelColour, font, colour (the row's), monitor (the block's four monitor values or
// null), now, drag, and the panel's geometry helpers.
import { drawTextOverBar } from '../shapes/palettes.js';
import { midiNoteName, noteNames, plainValueText } from './displayTexts.js';
import { chordFullNames, chordShortNames, counterCells, noteBarHeight, noteBarSetting } from './noteGrids.js';
import { eqCurve, envelopeReadout, filterCurve, meterFractions, noteRangeX } from './specialRows.js';
import { isRootPad, padNote, padSemitone, touchpadScales } from '../../app/input/touchpad.js';

const blackKeys = new Set([1, 3, 6, 8, 10]);

/** The panel's shadow, body, close cross and title. */
export function drawPanelFrame(ctx, panel, palette) {
  const u = panel.u;
  const outline = () => {
    ctx.beginPath();
    panel.Outline.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
    ctx.closePath();
  };
  ctx.save();
  ctx.globalAlpha = 0.16;
  ctx.fillStyle = palette[2];
  ctx.translate(0, 5 * u);
  outline();
  ctx.fill();
  ctx.restore();
  ctx.save();
  ctx.globalAlpha = 0.9;
  ctx.fillStyle = palette[2];
  outline();
  ctx.fill();
  ctx.restore();
  const h = panel.Size.height / 2;
  const cx = panel.Size.width - 30 * u;
  const cy = -h - 10 * u;
  ctx.strokeStyle = palette[16];
  ctx.lineWidth = Math.max(1, 1.5 * u);
  ctx.beginPath();
  ctx.moveTo(cx - 4 * u, cy - 4 * u); ctx.lineTo(cx + 4 * u, cy + 4 * u);
  ctx.moveTo(cx + 4 * u, cy - 4 * u); ctx.lineTo(cx - 4 * u, cy + 4 * u);
  ctx.stroke();
  ctx.fillStyle = palette[16];
  ctx.font = `300 ${10 * u}px Dosis`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(panel.Title.toUpperCase(), panel.Margin, -h - 10 * u);
}

export function drawRow(ctx, row, env) {
  const { u, margin, text, font } = env;
  const top = row.Position.y;
  const height = row.Size.height;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, top, env.width, height);
  ctx.clip();
  ctx.font = font;
  ctx.textBaseline = 'middle';
  if (row.Name && row.Type !== 'pads') {
    ctx.fillStyle = text;
    ctx.textAlign = 'right';
    ctx.fillText(row.Name.toUpperCase(), margin - 15 * u, top + height / 2);
  }
  const draw = drawers[row.Live && row.Type !== 'live' ? 'meter' : row.Type === 'live' ? row.Setting : row.Type];
  draw?.(ctx, row, env, top, height);
  ctx.restore();
}

function diamond(ctx, x, y, r) {
  ctx.beginPath();
  ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y);
  ctx.closePath();
}

function hatch(ctx, x, y, w, h, colour, u, alpha = 0.35) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  ctx.strokeStyle = colour;
  ctx.globalAlpha = alpha;
  ctx.lineWidth = Math.max(1, 0.7 * u);
  ctx.beginPath();
  for (let d = -h; d < w; d += 5 * u) { ctx.moveTo(x + d, y + h); ctx.lineTo(x + d + h, y); }
  ctx.stroke();
  ctx.restore();
}

const valueText = (row, v) => (row.DisplayConversion ? row.DisplayConversion(v) : plainValueText(v));

function slider(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, panelColour } = env;
  const mid = top + height / 2;
  const barH = 0.42 * height;
  if (row.Centered) hatch(ctx, margin, mid - barH / 2, range, barH, text, u, 0.15);
  ctx.fillStyle = text;
  ctx.globalAlpha = 0.15;
  ctx.fillRect(margin, mid - 0.5 * u, range, u);
  ctx.globalAlpha = 1;
  const x0 = margin + Math.min(row.Origin, row.Position.x);
  const bar = { x: x0, y: mid - barH / 2, width: Math.abs(row.Position.x - row.Origin), height: barH, colour };
  ctx.fillStyle = colour;
  ctx.fillRect(bar.x, bar.y, bar.width, bar.height);
  ctx.fillRect(margin + row.Position.x - u, mid - barH / 2 - 3 * u, 2 * u, barH + 6 * u);
  ctx.fillStyle = text;
  diamond(ctx, margin + range / 2, mid + barH / 2 + 5 * u, 2 * u);
  ctx.fill();
  if (row.Selected) {
    const label = valueText(row, row.Value);
    drawTextOverBar(ctx, bar, text, panelColour, (c) => {
      ctx.fillStyle = c;
      ctx.textAlign = 'left';
      ctx.fillText(label, margin + row.Position.x + 25 * u, mid);
    });
  }
}

function selector(ctx, row, env, top, height) {
  const { u, margin, range, text, colour } = env;
  const mid = top + height / 2;
  ctx.fillStyle = colour;
  for (const [x, dir] of [[margin + 10 * u, -1], [margin + range - 10 * u, 1]]) {
    ctx.beginPath();
    ctx.moveTo(x + dir * 6 * u, mid); ctx.lineTo(x - dir * 4 * u, mid - 7 * u); ctx.lineTo(x - dir * 4 * u, mid + 7 * u);
    ctx.closePath();
    ctx.fill();
  }
  let label = valueText(row, row.Value);
  const room = range - 80 * u;
  if (ctx.measureText(label).width > room) {
    let lo = 0;
    let hi = label.length;
    while (lo < hi) {
      const m = Math.ceil((lo + hi) / 2);
      if (ctx.measureText(`${label.slice(0, m)}…`).width <= room) lo = m;
      else hi = m - 1;
    }
    label = `${label.slice(0, lo)}…`;
  }
  ctx.fillStyle = text;
  ctx.textAlign = 'center';
  ctx.fillText(label, margin + range / 2, mid);
}

function meter(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block, monitor } = env;
  const f = meterFractions(block.def.id, monitor);
  const mid = top + height / 2;
  const barH = 0.42 * height;
  ctx.fillStyle = text;
  ctx.globalAlpha = 0.12;
  ctx.fillRect(margin, mid - barH / 2, range, barH);
  ctx.globalAlpha = 1;
  if (f.beam) {
    ctx.globalAlpha = 0.3;
    ctx.fillStyle = colour;
    ctx.fillRect(margin, mid - barH / 2, range, barH);
    ctx.globalAlpha = 1;
  }
  ctx.fillStyle = colour;
  ctx.fillRect(margin, mid - barH / 2, f.level * range, barH);
  if (f.reduction > 0) {
    ctx.fillStyle = env.colours[1] ?? text;
    ctx.fillRect(margin + range - f.reduction * range, mid - barH / 4, f.reduction * range, barH / 2);
  }
  row.Shown = { level: f.level, reduction: f.reduction, beam: f.beam };
  ctx.fillStyle = text;
  ctx.fillRect(margin + row.Position.x - u, mid - barH / 2 - 4 * u, 2 * u, barH + 8 * u);
  if (row.Selected) {
    ctx.textAlign = 'left';
    ctx.fillText(valueText(row, row.Value), margin + row.Position.x + 25 * u, mid);
  }
}

function switchesRow(ctx, row, env, top, height) {
  const { u, margin, colour, text } = env;
  for (const s of row.Switches) {
    const x = margin + s.X;
    const w = s.Size;
    const iconY = top + 0.3 * height;
    ctx.strokeStyle = text;
    ctx.globalAlpha = 0.4;
    ctx.lineWidth = Math.max(1, 0.7 * u);
    ctx.beginPath();
    ctx.moveTo(x + w / 2, top + 0.12 * height); ctx.lineTo(x + w / 2, top + 0.5 * height);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.fillStyle = colour;
    ctx.fillRect(s.Selected ? x + w / 2 + 4 * u : x, top + 0.55 * height, w / 2 - 4 * u, 2.5 * u);
    ctx.strokeStyle = text;
    ctx.fillStyle = text;
    ctx.lineWidth = Math.max(1, 1.2 * u);
    const off = x + w / 4;
    const on = x + (3 * w) / 4;
    ctx.beginPath();
    if (s.Mode === 'fewMany') {
      ctx.moveTo(off - 2 * u, iconY + 5 * u); ctx.lineTo(off + 2 * u, iconY - 5 * u);
      for (const dx of [-5, 0, 5]) { ctx.moveTo(on + (dx - 2) * u, iconY + 5 * u); ctx.lineTo(on + (dx + 2) * u, iconY - 5 * u); }
      ctx.stroke();
    } else {
      ctx.moveTo(off - 4 * u, iconY); ctx.lineTo(off + 4 * u, iconY);
      ctx.stroke();
      diamond(ctx, on, iconY, 4 * u);
      ctx.fill();
    }
    ctx.textAlign = 'center';
    ctx.fillText(s.Name.toUpperCase(), x + w / 2, top + 0.78 * height);
  }
}

function waveIcon(ctx, kind, x, y, w, h) {
  ctx.beginPath();
  if (kind === 0) {
    for (let i = 0; i <= 20; i++) {
      const t = i / 20;
      const px = x + t * w;
      const py = y - Math.sin(t * 2 * Math.PI) * h;
      if (i === 0) ctx.moveTo(px, py); else ctx.lineTo(px, py);
    }
  } else if (kind === 1) {
    ctx.moveTo(x, y); ctx.lineTo(x, y - h); ctx.lineTo(x + w / 2, y - h); ctx.lineTo(x + w / 2, y + h); ctx.lineTo(x + w, y + h); ctx.lineTo(x + w, y);
  } else if (kind === 2) {
    ctx.moveTo(x, y); ctx.lineTo(x + w / 4, y - h); ctx.lineTo(x + (3 * w) / 4, y + h); ctx.lineTo(x + w, y);
  } else {
    ctx.moveTo(x, y); ctx.lineTo(x + w / 2, y - h); ctx.lineTo(x + w / 2, y + h); ctx.lineTo(x + w, y);
  }
  ctx.stroke();
}

function filterIcon(ctx, kind, x, y, w, h) {
  const shape = [
    (t) => Math.exp(-((t - 0.5) ** 2) / 0.02),
    (t) => (t < 0.6 ? 0.5 : 0.5 - (t - 0.6) * 2.5),
    (t) => (t > 0.4 ? 0.5 : 0.5 - (0.4 - t) * 2.5),
    (t) => Math.exp(-((t - 0.5) ** 2) / 0.02) - 0.3,
  ][kind];
  ctx.beginPath();
  for (let i = 0; i <= 20; i++) {
    const t = i / 20;
    const px = x + t * w;
    const py = y + h / 2 - shape(t) * h;
    if (i === 0) ctx.moveTo(px, py); else ctx.lineTo(px, py);
  }
  ctx.stroke();
}

function buttonsRow(ctx, row, env, top, height) {
  const { u, margin, colour, text } = env;
  const mid = top + height / 2;
  ctx.strokeStyle = text;
  ctx.fillStyle = text;
  ctx.lineWidth = Math.max(1, 1.2 * u);
  row.Buttons.forEach((b, i) => {
    const x = margin + b.X;
    if (i > 0) {
      ctx.save();
      ctx.globalAlpha = 0.3;
      ctx.beginPath();
      ctx.moveTo(x, mid - 10 * u); ctx.lineTo(x, mid + 10 * u);
      ctx.stroke();
      ctx.restore();
    }
    const iw = Math.min(b.Width * 0.5, 24 * u);
    if (row.ButtonMode === 'wave') waveIcon(ctx, i, x + (b.Width - iw) / 2, mid - 2 * u, iw, 6 * u);
    else if (row.ButtonMode === 'filter') filterIcon(ctx, i, x + (b.Width - iw) / 2, mid - 2 * u, iw, 10 * u);
    else {
      ctx.textAlign = 'center';
      ctx.fillText(b.Name.toUpperCase(), x + b.Width / 2, mid - 2 * u);
    }
    if (b.Selected) {
      ctx.fillStyle = colour;
      ctx.fillRect(x + b.Width / 2 - 8 * u, mid + 10 * u, 16 * u, 2.5 * u);
      ctx.fillStyle = text;
    }
  });
}

function actionButton(ctx, row, env, top, height) {
  const { u, margin, range, text } = env;
  const label = String(row.Text ?? '').toUpperCase();
  const w = ctx.measureText(label).width + 30 * u;
  const x = margin + range / 2 - w / 2;
  ctx.strokeStyle = text;
  ctx.lineWidth = Math.max(1, u);
  ctx.strokeRect(x, top + height / 2 - 10 * u, w, 20 * u);
  ctx.fillStyle = text;
  ctx.textAlign = 'center';
  ctx.fillText(label, margin + range / 2, top + height / 2);
}

function sampleRow(ctx, row, env, top, height) {
  const { u, margin, range, text, font } = env;
  const mid = top + height / 2;
  ctx.strokeStyle = text;
  ctx.globalAlpha = 0.3;
  ctx.lineWidth = Math.max(1, 0.7 * u);
  ctx.beginPath();
  for (const f of [0.5, 0.65]) { ctx.moveTo(margin + f * range, top + 0.2 * height); ctx.lineTo(margin + f * range, top + 0.8 * height); }
  ctx.stroke();
  ctx.globalAlpha = 1;
  ctx.fillStyle = text;
  ctx.textAlign = 'left';
  ctx.font = `italic ${font}`;
  ctx.fillText(String(row.Track ?? ''), margin, mid - 7 * u, 0.48 * range);
  ctx.font = font;
  ctx.fillText(`By ${row.User ?? ''}`, margin, mid + 7 * u, 0.48 * range);
  const ax = margin + 0.575 * range;
  ctx.globalAlpha = row.Permalink ? 1 : 0.3;
  ctx.lineWidth = Math.max(1, 1.2 * u);
  ctx.beginPath();
  ctx.moveTo(ax - 4 * u, mid + 4 * u); ctx.lineTo(ax + 4 * u, mid - 4 * u);
  ctx.moveTo(ax - 1 * u, mid - 4 * u); ctx.lineTo(ax + 4 * u, mid - 4 * u); ctx.lineTo(ax + 4 * u, mid + 1 * u);
  ctx.stroke();
  ctx.globalAlpha = 1;
  const missing = String(env.block.Params.trackName ?? '').startsWith('MISSING · ');
  ctx.strokeRect(margin + 0.67 * range, mid - 10 * u, 0.33 * range, 20 * u);
  ctx.textAlign = 'center';
  ctx.fillText(missing ? 'LOCATE FILE' : 'LOAD NEW SAMPLE', margin + 0.835 * range, mid);
}

function waveShape(ctx, peaks, env, top, height, colour) {
  const { margin, range } = env;
  const mid = top + height / 2;
  const n = peaks.length;
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.moveTo(margin, mid);
  for (let i = 0; i < n; i++) ctx.lineTo(margin + (range * i) / n, mid - peaks[i] * 0.45 * height);
  for (let i = n - 1; i >= 0; i--) ctx.lineTo(margin + (range * i) / n, mid + peaks[i] * 0.45 * height);
  ctx.closePath();
  ctx.fill();
}

function emptyWave(ctx, row, env, top, height) {
  const { margin, range, text, u, now } = env;
  ctx.fillStyle = text;
  if (row.EmptyString) {
    ctx.textAlign = 'center';
    ctx.fillText(String(row.EmptyString).toUpperCase(), margin + range / 2, top + height / 2);
    return;
  }
  const phase = (now / 600) % 1;
  for (let i = 0; i < 3; i++) {
    ctx.globalAlpha = 0.3 + 0.7 * (((phase * 3 - i) % 3 + 3) % 3 < 1 ? 1 : 0);
    diamond(ctx, margin + range / 2 + (i - 1) * 10 * u, top + height / 2, 3 * u);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

function waveRows(ctx, row, env, top, height) {
  const { u, margin, range, colour, text } = env;
  const peaks = row.Waveform ?? [];
  if (peaks.length === 0) emptyWave(ctx, row, env, top, height);
  else waveShape(ctx, peaks, env, top, height, row.Type === 'waveimage' ? text : colour);
  if (row.Type === 'waveslider') {
    const spread = Math.min(range, (range / ((row.Max - row.Min) || 1)) * (row.Spread ?? 0));
    ctx.strokeStyle = text;
    ctx.lineWidth = Math.max(1, u);
    ctx.beginPath();
    for (const dx of [-spread / 2, spread / 2]) {
      const x = margin + Math.min(range, Math.max(0, row.Position.x + dx));
      ctx.moveTo(x, top); ctx.lineTo(x, top + height);
    }
    ctx.stroke();
    ctx.fillStyle = text;
    ctx.fillRect(margin + row.Position.x - u, top, 2 * u, height);
    if (row.Selected) {
      ctx.textAlign = 'left';
      ctx.fillText(valueText(row, row.Value), margin + row.Position.x + 25 * u, top + height / 2);
    }
  }
  if (row.Zoom) {
    const y = top + height - 5 * u;
    ctx.fillStyle = text;
    ctx.globalAlpha = 0.25;
    ctx.fillRect(margin, y, range, 2 * u);
    ctx.globalAlpha = 1;
    ctx.fillRect(margin + row.Zoom.f0 * range, y, Math.max(2 * u, (row.Zoom.f1 - row.Zoom.f0) * range), 2 * u);
  }
  // Without audio a region has no time to mark.
  if (row.Type !== 'waveregion' || !(row.Max > row.Min)) return;
  const [start, end, loopStart, loopEnd] = row.Handles;
  if (row.Mode) hatch(ctx, margin + loopStart.Position.x, top, loopEnd.Position.x - loopStart.Position.x, height, text, u, 0.25);
  ctx.fillStyle = text;
  const bar = (h) => {
    if (h.Hidden) return;
    ctx.fillRect(margin + h.Position.x - u, top, 2 * u, height);
    diamond(ctx, margin + h.Position.x, top + 4 * u, 3.5 * u);
    ctx.fill();
  };
  bar(start);
  if (!row.Mode) bar(end);
  else {
    ctx.lineWidth = 2;
    ctx.strokeStyle = text;
    for (const h of [loopStart, loopEnd]) {
      if (h.Hidden) continue;
      ctx.beginPath();
      ctx.moveTo(margin + h.Position.x, top); ctx.lineTo(margin + h.Position.x, top + height);
      ctx.stroke();
      diamond(ctx, margin + h.Position.x, top + height - 4 * u, 2.5 * u);
      ctx.fill();
    }
  }
  ctx.font = `italic ${env.font}`;
  ctx.textAlign = 'left';
  ctx.fillText('Start', margin + start.Position.x + 5 * u, top + 6 * u);
  const lower = row.Mode ? loopStart : end;
  ctx.fillText(row.Mode ? 'Loop' : 'End', margin + lower.Position.x + 5 * u, top + height - 6 * u);
}

function adsr(ctx, row, env, top, height) {
  const { u, margin, range, colour, text } = env;
  const points = env.adsrPoints(row).map(([x, y]) => [margin + x, top + y]);
  const base = top + 0.9 * height;
  ctx.strokeStyle = text;
  ctx.globalAlpha = 0.25;
  ctx.lineWidth = Math.max(1, 0.7 * u);
  ctx.beginPath();
  for (const f of [0, 0.6, 1]) { ctx.moveTo(margin + f * range, top + 0.05 * height); ctx.lineTo(margin + f * range, base); }
  ctx.stroke();
  ctx.globalAlpha = 1;
  const curve = () => {
    ctx.beginPath();
    ctx.moveTo(margin, base);
    ctx.lineTo(...points[0]);
    ctx.lineTo(...points[1]);
    ctx.lineTo(margin + 0.6 * range, points[1][1]);
    ctx.lineTo(...points[2]);
    ctx.lineTo(margin + range, base);
  };
  ctx.save();
  curve();
  ctx.closePath();
  ctx.clip();
  hatch(ctx, margin, top, range, height, colour, u, 0.5);
  ctx.restore();
  curve();
  ctx.strokeStyle = colour;
  ctx.lineWidth = Math.max(1, 1.5 * u);
  ctx.stroke();
  ctx.fillStyle = text;
  points.forEach(([x, y]) => { diamond(ctx, x, y, 4 * u); ctx.fill(); });
  row.Shown = { points };
  const held = row.Handles.find((h) => h.Selected);
  if (held) {
    const dragged = env.drag?.row === row && env.drag.axis === 'y' && held.YSetting ? 'sustain' : held.XSetting;
    const value = dragged === 'sustain' ? held.YValue : held.XValue;
    ctx.textAlign = 'right';
    ctx.fillText(envelopeReadout(dragged, value), margin + range, top + 4 * u);
  }
}

function parametric(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block } = env;
  const mid = top + 0.8 * height - 0.35 * height;
  const filter = block.def.id === 'fx.filter';
  ctx.fillStyle = text;
  ctx.strokeStyle = text;
  ctx.lineWidth = Math.max(1, 0.7 * u);
  ctx.textAlign = 'center';
  const logX = (f) => margin + (Math.log(f / 20) / Math.log(1000)) * range;
  ctx.save();
  ctx.font = `300 ${8 * u}px Dosis`;
  for (const [f, label] of [[20, '20'], [50, '50'], [100, '100'], [200, '200'], [1000, '1k'], [2000, '2k'], [5000, '5k'], [10000, '10k'], [20000, '20k']]) {
    ctx.fillText(label, Math.min(margin + range - 6 * u, Math.max(margin + 6 * u, logX(f))), top + height - 4 * u);
  }
  ctx.globalAlpha = 0.25;
  ctx.beginPath();
  for (const f of [100, 1000]) { ctx.moveTo(logX(f), top + 0.05 * height); ctx.lineTo(logX(f), top + 0.85 * height); }
  ctx.moveTo(margin, mid); ctx.lineTo(margin + range, mid);
  ctx.stroke();
  ctx.restore();
  const handles = row.Handles.map((h) => ({ x: h.Position.x, y: h.Position.y }));
  let curve;
  if (filter) {
    curve = filterCurve({ type: Math.round(block.num('type')), frequency: row.Handles[1].XValue, gain: row.Handles[1].YValue, q: row.SubHandles[1].Value }, height);
  } else {
    curve = eqCurve(handles, row.SubHandles.map((q) => q.Position), range, height);
  }
  ctx.strokeStyle = colour;
  ctx.lineWidth = Math.max(1, 2 * u);
  ctx.beginPath();
  curve.forEach((v, i) => {
    const x = margin + (range * i) / (curve.length - 1);
    if (i === 0) ctx.moveTo(x, mid - v); else ctx.lineTo(x, mid - v);
  });
  ctx.stroke();
  row.Shown = { curve, mid };
  const visible = filter ? [1] : row.Handles.map((_, i) => i);
  const qs = env.qHandles(row);
  ctx.fillStyle = text;
  for (const i of visible) {
    const h = row.Handles[i];
    const x = margin + h.Position.x;
    diamond(ctx, x, top + 0.8 * height - h.Position.y, 4.5 * u);
    ctx.fill();
    if (qs.includes(i)) {
      const d = row.SubHandles[i].Position;
      ctx.fillRect(x - d, top + 0.9 * height - 0.5 * u, 2 * d, u);
      for (const s of [-1, 1]) { diamond(ctx, x + s * d, top + 0.9 * height, 2.5 * u); ctx.fill(); }
    }
  }
}

function noteBars(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block, monitor, now } = env;
  const type = block.def.id;
  const cell = range / 12;
  const key = block.num('key');
  const barTop = top + 0.1 * height;
  const bottom = top + 0.75 * height;
  if (monitor && monitor[1] !== row.lastCounter) {
    row.lastCounter = monitor[1];
    row.flash = { note: ((Math.round(monitor[0]) % 12) + 12) % 12, until: now + 250 };
  }
  const held = env.drag?.row === row ? env.drag.pitchClass : -1;
  for (let c = 0; c < 12; c++) {
    const x = margin + c * cell + 1.5 * u;
    const w = cell - 3 * u;
    if (blackKeys.has(c)) hatch(ctx, x, barTop, w, bottom - barTop, text, u, 0.15);
    const setting = noteBarSetting(type, c, key);
    const h = noteBarHeight(type, block.Params, setting) * (bottom - barTop);
    ctx.fillStyle = row.flash && row.flash.note === c && now < row.flash.until ? text : colour;
    ctx.fillRect(x, bottom - h, w, h);
    ctx.fillStyle = text;
    ctx.globalAlpha = held >= 0 && held !== c ? 0.5 : 1;
    ctx.textAlign = 'center';
    ctx.fillText(noteNames[c], x + w / 2, bottom + 8 * u);
    if (type === 'fx.chord') {
      const q = Math.round(block.Params[setting] ?? noteBarHeight(type, block.Params, setting) * 7);
      ctx.fillText(chordShortNames[q] ?? '', x + w / 2, bottom + 18 * u);
    }
    ctx.globalAlpha = 1;
  }
  row.Shown = { bars: Array.from({ length: 12 }, (_, c) => noteBarSetting(type, c, key)) };
  if (held >= 0) {
    const setting = noteBarSetting(type, held, key);
    const v = noteBarHeight(type, block.Params, setting);
    const readout = type === 'fx.chord' ? chordFullNames[Math.round(v * 7)] : `${Math.round(v * 100)}%`;
    ctx.textAlign = 'right';
    ctx.fillText(`${noteNames[held]}  ${readout}`, margin + range, top + 4 * u);
  }
}

function noteRange(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block } = env;
  const low = block.num('low');
  const high = block.num('high');
  const lx = margin + noteRangeX(low, range);
  const hx = margin + noteRangeX(high, range);
  const mid = top + height / 2;
  ctx.fillStyle = text;
  ctx.globalAlpha = 0.15;
  ctx.fillRect(margin, mid - u, range, 2 * u);
  ctx.globalAlpha = 1;
  ctx.fillStyle = colour;
  ctx.fillRect(lx, mid - 0.2 * height, hx - lx, 0.4 * height);
  ctx.fillStyle = text;
  for (const x of [lx, hx]) {
    ctx.fillRect(x - u, mid - 0.25 * height, 2 * u, 0.5 * height);
    diamond(ctx, x, mid - 0.25 * height, 3 * u);
    ctx.fill();
  }
  row.Shown = { low, high };
  if (row.Selected) {
    ctx.textAlign = 'left';
    ctx.fillText(`${midiNoteName(low)} – ${midiNoteName(high)}`, hx + 10 * u, mid);
  }
}

function counterPattern(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block, monitor } = env;
  const cells = counterCells({ steps: block.num('steps'), hits: block.num('hits'), rotate: block.num('rotate'), pattern: block.num('pattern') });
  const cell = range / 16;
  const left = margin + (range - cells.length * cell) / 2;
  const mid = top + height / 2;
  const current = monitor ? ((Math.round(monitor[0]) % cells.length) + cells.length) % cells.length : -1;
  cells.forEach((on, i) => {
    const x = left + (i + 0.5) * cell;
    diamond(ctx, x, mid, Math.min(cell * 0.35, 8 * u));
    if (on) { ctx.fillStyle = colour; ctx.fill(); }
    else {
      ctx.save();
      ctx.globalAlpha = 0.5;
      ctx.strokeStyle = text;
      ctx.lineWidth = Math.max(1, u);
      ctx.stroke();
      ctx.restore();
    }
    if (i === current) {
      ctx.fillStyle = text;
      ctx.fillRect(x - cell * 0.3, mid + 11 * u, cell * 0.6, 2 * u);
    }
  });
  row.Shown = { cells, current };
}

function wavePicture(ctx, row, env, top, height) {
  const { margin, range, colour, block } = env;
  const position = Math.min(1, Math.max(0, block.num('position')));
  const table = Math.min(8, Math.max(0, Math.round(block.num('table'))));
  const points = env.picture(table, position);
  if (!points) {
    emptyWave(ctx, { EmptyString: '' }, env, top, height);
    row.Shown = { ready: false };
    return;
  }
  const mid = top + height / 2;
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.moveTo(margin, mid);
  points.forEach((v, i) => ctx.lineTo(margin + (range * i) / (points.length - 1), mid - v * 0.45 * height));
  ctx.lineTo(margin + range, mid);
  ctx.closePath();
  ctx.fill();
  row.Shown = { ready: true, table, position };
}

function keys(ctx, row, env, top, height) {
  const { u, margin, range, colour, text, block } = env;
  const key = Math.round(block.num('key'));
  const cell = range / 12;
  ctx.textAlign = 'center';
  for (let c = 0; c < 12; c++) {
    const x = margin + (c + 0.5) * cell;
    ctx.fillStyle = text;
    ctx.globalAlpha = c === key ? 1 : 0.6;
    ctx.fillText(noteNames[c], x, top + height / 2);
    if (c === key) { ctx.fillStyle = colour; ctx.fillRect(x - cell * 0.3, top + height / 2 + 8 * u, cell * 0.6, 2 * u); }
  }
  ctx.globalAlpha = 1;
}

function pads(ctx, row, env) {
  const { u, text, colours, block, padParams } = env;
  const rects = env.padRects(row);
  const scale = (touchpadScales[Math.round(padParams.scale)] ?? touchpadScales[0]).steps;
  const held = new Set(env.heldNotes ?? []);
  for (const r of rects) {
    const note = padNote(r.column, r.row, padParams);
    const semitone = padSemitone(r.column, r.row, padParams);
    const inScale = padParams.chromatic ? scale.includes(((semitone % 12) + 12) % 12) : true;
    const cut = 0.18 * Math.min(r.width, r.height);
    ctx.beginPath();
    ctx.moveTo(r.x, r.y); ctx.lineTo(r.x + r.width - cut, r.y); ctx.lineTo(r.x + r.width, r.y + cut);
    ctx.lineTo(r.x + r.width, r.y + r.height); ctx.lineTo(r.x, r.y + r.height);
    ctx.closePath();
    if (held.has(note)) { ctx.fillStyle = colours[1]; ctx.globalAlpha = 1; }
    else if (isRootPad(r.column, r.row, padParams)) { ctx.fillStyle = colours[0]; ctx.globalAlpha = 1; }
    else { ctx.fillStyle = text; ctx.globalAlpha = inScale ? 0.2 : 0.06; }
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = text;
    ctx.textAlign = 'left';
    ctx.fillText(midiNoteName(note), r.x + 4 * u, r.y + r.height - 7 * u);
  }
  row.Shown = { pads: rects.length, block: block.Id };
}

const drawers = {
  slider, waveslider: waveRows, waveimage: waveRows, waveregion: waveRows, selector, meter,
  switches: switchesRow, buttons: buttonsRow, actionbutton: actionButton, sample: sampleRow, ADSR: adsr,
  parametric, noteBars, noteRange, counterPattern, wavePicture, keys, pads,
};
