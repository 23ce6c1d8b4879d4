// Drawing and hit boxes of the settings panel: the tab strip, the close cross and each tab's
// content. Every drawn control records its box, so a press finds what it landed on.
import { compactNumber, playedTime, remixTitle, signInMethods } from './accountTexts.js';
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { accountPanelTexts } from './AccountPanel.js';
import { pageVersion } from '../../site/buildInfo.js';
import { aboutTexts, settingsTexts } from './settingsModel.js';
import { drawVerifyQr } from './verifyQr.js';
import { wrapWords } from './MessagePanel.js';
import { menuColours } from './Header.js';
import { drawBlock } from '../render/drawBlock.js';
import { windowForm } from '../render/screenMetrics.js';

const stripUnits = 60;
const contentTopUnits = 120;
const rowUnits = 48;
const phoneRowUnits = 62;
const buttonUnits = 40;

const font = (ui, px, weight = 400) => `${weight} ${Math.round(px * ui.Unit)}px Dosis`;

const phoneShaped = (ui) => windowForm(ui.Width, ui.Height) === 'phone';
const smallWindow = (ui) => ui.Width / ui.Unit < 700;

// Draws the panel at its slide offset; returns the control boxes [{name, x, y, w, h}] in device
// pixels, where they are on the screen.
export function drawSettings(context, panel, ui) {
  const u = ui.Unit;
  const boxes = [];
  const colour = (i) => ui.Palette[i] ?? '#000';
  const panelY = panel.OffsetY ?? 0;
  context.save();
  context.translate(0, panelY);
  context.globalAlpha = 0.95;
  context.fillStyle = colour(2);
  context.fillRect(0, 0, ui.Width, ui.Height);
  context.globalAlpha = 1;
  context.textBaseline = 'middle';
  context.font = font(ui, 14, 600);
  const stripWidth = (ui.Width * 4) / 7;
  const phone = phoneShaped(ui);
  const padding = (smallWindow(ui) ? 40 : 60) * u;
  const widths = phone
    ? panel.MenuItems.map(() => stripWidth / Math.max(1, panel.MenuItems.length))
    : panel.MenuItems.map((item) => context.measureText(item.Name).width + padding);
  let x = (ui.Width - widths.reduce((a, b) => a + b, 0)) / 2;
  panel.MenuItems.forEach((item, i) => {
    if (i > 0) {
      context.fillStyle = colour(16);
      context.globalAlpha = 0.2;
      context.fillRect(x, 22 * u, Math.max(1, u), 16 * u);
    }
    context.fillStyle = ui.Palette[menuColours[i % menuColours.length]] ?? colour(16);
    context.globalAlpha = 0.5 + 0.5 * item.Selected;
    context.textAlign = 'center';
    context.fillText(item.Name, x + widths[i] / 2, (stripUnits / 2) * u, widths[i] - 8 * u);
    if (item.Selected > 0) {
      const line = (widths[i] - 40 * u) * item.Selected;
      context.fillRect(x + (widths[i] - line) / 2, (stripUnits - 12) * u, line, 2 * u);
    }
    boxes.push({ name: `tab${i}`, x, y: 0, w: widths[i], h: stripUnits * u });
    x += widths[i];
  });
  context.globalAlpha = 1;
  const cross = { name: 'close', x: Math.min(ui.Width - 30 * u, Math.max((ui.Width + stripWidth) / 2, x + 10 * u)), y: 20 * u, w: 20 * u, h: 20 * u };
  context.strokeStyle = colour(16);
  context.lineWidth = Math.max(1, 2 * u);
  context.beginPath();
  context.moveTo(cross.x, cross.y); context.lineTo(cross.x + cross.w, cross.y + cross.h);
  context.moveTo(cross.x + cross.w, cross.y); context.lineTo(cross.x, cross.y + cross.h);
  context.stroke();
  boxes.push(cross);
  // Under the tab strip: each tab whose content is (partly) in view, at its own slide offset. Only
  // the open tab's controls take presses and place the page elements laid over the drawing.
  context.beginPath();
  context.rect(0, stripUnits * u, ui.Width, ui.Height - stripUnits * u);
  context.clip();
  const contents = [drawSettingsTab, drawFeedbackTab, drawAboutTab, drawAccountTab];
  panel.MenuItems.forEach((item, i) => {
    const live = i === panel._OpenTab;
    const dy = item.YOffset ?? 0;
    if (!contents[i] || dy <= -ui.Height || (!live && i === 1)) return;
    const tabBoxes = [];
    const column = { x: (ui.Width - stripWidth) / 2, y: contentTopUnits * u, w: stripWidth, phone, panelY, screenDy: panelY + dy };
    if (phone) Object.assign(column, { x: 16 * u, w: ui.Width - 32 * u });
    context.save();
    context.translate(0, dy);
    contents[i](context, panel, ui, column, tabBoxes);
    context.restore();
    if (live) for (const b of tabBoxes) boxes.push({ ...b, y: b.y + dy });
  });
  context.restore();
  return boxes.map((b) => ({ ...b, y: b.y + panelY }));
}

function label(context, ui, text, x, y, align = 'left', px = 14) {
  context.font = font(ui, px);
  context.textAlign = align;
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.fillText(text, x, y);
}

// A filled button (an outlined one is its label in a 2-pixel frame); the hovered one has a small
// triangle under it.
function button(context, ui, boxes, name, text, x, y, w, hovered, outlined = false) {
  const u = ui.Unit;
  context.fillStyle = ui.Palette[outlined ? 16 : 4] ?? '#888';
  if (outlined) {
    context.strokeStyle = context.fillStyle;
    context.lineWidth = 2;
    context.strokeRect(x + 1, y + 1, w - 2, buttonUnits * u - 2);
  } else context.fillRect(x, y, w, buttonUnits * u);
  if (hovered === name) {
    const tip = y + (buttonUnits + 8) * u;
    context.beginPath();
    context.moveTo(x + w / 2 - 6 * u, y + buttonUnits * u);
    context.lineTo(x + w / 2 + 6 * u, y + buttonUnits * u);
    context.lineTo(x + w / 2, tip);
    context.closePath();
    context.fill();
  }
  context.font = font(ui, 14, 600);
  context.textAlign = 'center';
  context.fillStyle = ui.Palette[outlined ? 16 : 2] ?? '#fff';
  context.fillText(text.toUpperCase(), x + w / 2, y + (buttonUnits / 2) * u, Math.max(1, w - 12 * u));
  boxes.push({ name, x, y, w, h: buttonUnits * u });
}

// A line under a hovered link's text (drawn centred, left or right of x).
function underline(context, ui, text, x, y, align) {
  const width = context.measureText(text).width;
  const left = align === 'center' ? x - width / 2 : align === 'right' ? x - width : x;
  context.fillRect(left, y + 9 * ui.Unit, width, Math.max(1, ui.Unit));
}

function drawSettingsTab(context, panel, ui, column, boxes) {
  const u = ui.Unit;
  const row = (column.phone ? phoneRowUnits : rowUnits) * u;
  const rows = ['Color Theme', 'Master Volume', 'DB Meter'];
  const labelWidth = Math.max(...rows.map((r) => { context.font = font(ui, 14); return context.measureText(r).width; })) + 15 * u;
  const valueX = column.x + labelWidth;
  const valueW = column.w - labelWidth;
  rows.forEach((name, i) => label(context, ui, name, column.x, column.y + (i + 0.5) * row));
  const themeY = column.y + 0.5 * row;
  label(context, ui, `◀  ${panel.host.themes()[panel.host.themeIndex()] ?? ''}  ▶`, valueX + valueW / 2, themeY - 8 * u, 'center');
  drawThemeDiamonds(context, ui, valueX + 40 * u, themeY + 10 * u, valueW - 80 * u);
  boxes.push({ name: 'themePrevious', x: valueX, y: column.y, w: 40 * u, h: row });
  boxes.push({ name: 'themeNext', x: valueX + valueW - 40 * u, y: column.y, w: 40 * u, h: row });
  const sliderY = column.y + row;
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.globalAlpha = 0.3;
  context.fillRect(valueX, sliderY + row / 2 - 2 * u, valueW, 4 * u);
  context.globalAlpha = 1;
  context.fillRect(valueX, sliderY + row / 2 - 2 * u, (valueW * panel.masterSlider) / 60, 4 * u);
  boxes.push({ name: 'master', x: valueX, y: sliderY, w: valueW, h: row });
  drawMeter(context, panel, ui, { x: valueX, y: column.y + 2 * row, w: valueW, h: row });
  boxes.push({ name: 'meter', x: valueX, y: column.y + 2 * row, w: valueW, h: row });
}

// The level meter: -50 dB to +10 dB along the row, the level as a bar, a hatched area above
// 0 dB with its "0dB" mark, and the peak since the last press as a tick.
const meterRange = Object.freeze({ lowDb: -50, highDb: 10 });
const meterFraction = (db) => Math.min(1, Math.max(0, (db - meterRange.lowDb) / (meterRange.highDb - meterRange.lowDb)));

function drawMeter(context, panel, ui, area) {
  const u = ui.Unit;
  const level = panel.levelDb();
  panel.drawnLevelDb = level;
  const barY = area.y + area.h / 2 - 4 * u;
  const barH = 8 * u;
  const zeroX = area.x + meterFraction(0) * area.w;
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.globalAlpha = 0.15;
  context.fillRect(area.x, barY, area.w, barH);
  context.globalAlpha = 0.4;
  context.save();
  context.beginPath();
  context.rect(zeroX, barY, area.x + area.w - zeroX, barH);
  context.clip();
  context.strokeStyle = ui.Palette[16] ?? '#000';
  context.lineWidth = Math.max(1, u);
  context.beginPath();
  for (let x = zeroX - barH; x < area.x + area.w; x += 5 * u) {
    context.moveTo(x, barY + barH);
    context.lineTo(x + barH, barY);
  }
  context.stroke();
  context.restore();
  context.globalAlpha = 1;
  context.fillStyle = ui.Palette[3] ?? '#888';
  context.fillRect(area.x, barY, meterFraction(level) * area.w, barH);
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.fillRect(zeroX, barY - 4 * u, Math.max(1, u), barH + 8 * u);
  label(context, ui, '0dB', zeroX, barY - 10 * u, 'center', 10);
  if (panel.peakDb > meterRange.lowDb) {
    context.fillStyle = ui.Palette[4] ?? '#888';
    context.fillRect(area.x + meterFraction(panel.peakDb) * area.w - u, barY - 2 * u, 2 * u, barH + 4 * u);
  }
}

// The current theme's colours as a row of small diamonds.
const diamondColours = [0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 14];
function drawThemeDiamonds(context, ui, x, y, width) {
  const r = 4 * ui.Unit;
  const step = width / diamondColours.length;
  diamondColours.forEach((slot, i) => {
    const cx = x + (i + 0.5) * step;
    context.fillStyle = ui.Palette[slot] ?? '#888';
    context.beginPath();
    context.moveTo(cx, y - r); context.lineTo(cx + r, y); context.lineTo(cx, y + r); context.lineTo(cx - r, y);
    context.closePath();
    context.fill();
  });
}

function drawAboutTab(context, panel, ui, column, boxes) {
  const u = ui.Unit;
  let y = column.y;
  context.font = font(ui, 15);
  for (const part of wrapWords(aboutTexts.paragraph, column.w, (t) => context.measureText(t).width)) {
    label(context, ui, part, column.x, y, 'left', 15);
    y += 22 * u;
  }
  y += 30 * u;
  // Three columns, or one row each on a phone-shaped window.
  const credits = aboutTexts.credits;
  const cellW = column.phone ? column.w : (column.w - 40 * u) / credits.length;
  credits.forEach((credit, i) => {
    const x = column.phone ? column.x : column.x + i * (cellW + 20 * u);
    const top = column.phone ? y + i * 110 * u : y;
    drawCreditIcon(context, ui, credit.icon, x, top, 30 * u);
    label(context, ui, credit.title, x + 42 * u, top + 10 * u, 'left', 15);
    context.font = font(ui, 12);
    let lineY = top + 44 * u;
    for (const part of wrapWords(credit.blurb, cellW, (t) => context.measureText(t).width)) {
      label(context, ui, part, x, lineY, 'left', 12);
      lineY += 17 * u;
    }
    const link = credit.link.replace(/^https:\/\//, '').replace(/\/$/, '');
    context.font = font(ui, 12);
    const linkW = context.measureText(link).width;
    label(context, ui, link, x, lineY + 4 * u, 'left', 12);
    context.fillRect(x, lineY + 12 * u, linkW, Math.max(1, u));
    boxes.push({ name: `credit${i}`, x, y: lineY - 6 * u, w: linkW, h: 20 * u });
  });
  const bottom = ui.Height - 40 * u;
  label(context, ui, settingsTexts.source, ui.Width / 2, bottom, 'center');
  if (panel.hovered === 'source') underline(context, ui, settingsTexts.source, ui.Width / 2, bottom, 'center');
  boxes.push({ name: 'source', x: ui.Width / 2 - 100 * u, y: bottom - 10 * u, w: 200 * u, h: 20 * u });
  const right = column.x + column.w;
  label(context, ui, `${settingsTexts.build}${pageVersion}`, right, bottom - 40 * u, 'right', 12);
  label(context, ui, panel.usageText(), right, bottom - 20 * u, 'right', 12);
  if (panel.hovered === 'usage') underline(context, ui, panel.usageText(), right, bottom - 20 * u, 'right');
  boxes.push({ name: 'usage', x: right - 180 * u, y: bottom - 30 * u, w: 180 * u, h: 20 * u });
}

// A credit's icon: block squares on a 3 by 3 grid inside a square of side `size`.
function drawCreditIcon(context, ui, squares, x, y, size) {
  const cell = size / 3;
  for (const [gx, gy, slot] of squares) {
    context.fillStyle = ui.Palette[slot] ?? '#888';
    context.fillRect(x + gx * cell + cell * 0.1, y + gy * cell + cell * 0.1, cell * 0.8, cell * 0.8);
  }
}

function drawAccountTab(context, panel, ui, column, boxes) {
  const u = ui.Unit;
  const account = panel.host.account;
  if (!account) return;
  let y = column.y;
  const line = (text) => {
    context.font = font(ui, 14);
    for (const part of wrapWords(text, column.w, (t) => context.measureText(t).width)) {
      label(context, ui, part, column.x, y);
      y += 20 * u;
    }
    y += 4 * u;
  };
  if (account.noBackend) line(accountPanelTexts.noBackend);
  else if (account.View === 'code' && account.Device.auth) {
    const auth = account.Device.auth;
    line('Sign in with your browser');
    if (account.host.site.browser) line('Your browser has opened. Sign in there, check it shows this code, and press APPROVE.');
    else {
      line(`On your phone or computer, go to ${auth.verifyAt} and enter this code, or scan the QR code with your phone's camera.`);
      drawVerifyQr(context, auth.verifyUrl, column.x + column.w - 130 * u, column.y + 70 * u, 130 * u);
    }
    label(context, ui, account.Device.auth.userCode, column.x + column.w / 2, column.y + 118 * u, 'center', 32);
    y = column.y + 160 * u;
    loadingSign(context, ui, column.x + 8 * u, y, account.now());
    const textX = column.x;
    column.x += 24 * u;
    line('Waiting for you to approve it…');
    column.x = textX;
    button(context, ui, boxes, 'back', 'Back', column.x, column.y + 220 * u, column.w / 2 - 5 * u, panel.hovered, true);
    if (account.host.site.browser) button(context, ui, boxes, 'openBrowser', 'Open Browser Again', column.x + column.w / 2 + 5 * u, column.y + 220 * u, column.w / 2 - 5 * u, panel.hovered, true);
  } else if (account.View === 'name') {
    line('Choose your name');
    if (!column.phone) label(context, ui, 'Name', column.x - 12 * u, column.y + 69 * u, 'right');
    context.fillRect(column.x, column.y + 92 * u, column.w, Math.max(1, u));
    boxes.push({ name: 'nameField', x: column.x, y: column.y + 48 * u, w: column.w, h: 42 * u });
    button(context, ui, boxes, 'saveName', account.Busy ? accountPanelTexts.busy : 'Save Name', column.x, column.y + 120 * u, column.w, panel.hovered);
  } else if (account.Account === undefined) loadingSign(context, ui, column.x + column.w / 2, column.y + 20 * u, account.now());
  else if (account.Account === null) {
    line(accountPanelTexts.signedOut);
    button(context, ui, boxes, 'signIn', account.Busy ? accountPanelTexts.busy : accountPanelTexts.signIn, column.x, y + 35 * u, column.w, panel.hovered);
  } else {
    const stats = account.Account.stats;
    const rows = column.phone ? accountRowsPhone : accountRows;
    line('Stats');
    if (!stats) loadingSign(context, ui, column.x + column.w / 2, column.y + 60 * u, account.now());
    else {
      const played = playedTime(stats.playMs);
      const cells = [[stats.patches, 'Patches'], [stats.remixes, 'Remixes'], [stats.likes, 'Likes'], [stats.opens, 'Plays'],
        [null, played.label, played.value], [stats.blocksAdded, 'Blocks added'], [stats.particles, 'Particles'], [stats.laserTurns, 'Laser turns']];
      cells.forEach(([n, name, text], i) => {
        const cx = column.x + ((i % 4) + 0.5) * (column.w / 4);
        const cy = column.y + (i < 4 ? rows.first : rows.second) * u;
        label(context, ui, text ?? compactNumber(n), cx, cy, 'center', 20);
        label(context, ui, name, cx, cy + 22 * u, 'center', 11);
      });
      drawFavourites(context, ui, column, stats, rows);
    }
    button(context, ui, boxes, 'signOut', account.Busy ? accountPanelTexts.busy : 'Sign Out', column.x, column.y + rows.buttons * u, column.w, panel.hovered);
    y = column.y + (rows.buttons + 60) * u;
    line(`Sign-in methods: ${signInMethods(account.Account)}`);
  }
  if (account.Message) label(context, ui, account.Message, column.x, column.y + 330 * u);
}

// A loading sign: three quarters of a ring turning once a second (`now` in ms).
function loadingSign(context, ui, cx, cy, now) {
  const u = ui.Unit;
  const start = ((now % 1000) / 1000) * 2 * Math.PI;
  context.strokeStyle = ui.Palette[16] ?? '#000';
  context.lineWidth = Math.max(1, 2 * u);
  context.beginPath();
  context.arc(cx, cy, 7 * u, start, start + 1.5 * Math.PI);
  context.stroke();
}

// The feedback tab: the drawn labels, rules and button; the form's elements are laid over them.
function drawFeedbackTab(context, panel, ui, column, boxes) {
  const form = panel.host.feedback;
  if (!form) return;
  const u = ui.Unit;
  const width = Math.min(420 * u, column.w);
  const x = (ui.Width - width) / 2;
  let y = 90 * u;
  const place = {};
  const choiceW = width / form.choiceButtons.length;
  form.choiceButtons.forEach((b, i) => {
    const chosen = b.getAttribute('aria-checked') === 'true';
    label(context, ui, b.textContent.toUpperCase(), x + (i + 0.5) * choiceW, y + 10 * u, 'center');
    if (chosen) context.fillRect(x + i * choiceW + 10 * u, y + 20 * u, choiceW - 20 * u, 2 * u);
    place[b.id] = { x: x + i * choiceW, y, w: choiceW, h: 24 * u };
  });
  y += 40 * u;
  context.font = `italic ${font(ui, 13)}`;
  label(context, ui, form.introText(), x, y, 'left', 13);
  y += 30 * u;
  const reporting = form.kind === 'report';
  label(context, ui, reporting ? 'WHY (optional)' : 'YOUR MESSAGE', x, y, 'left', 12);
  const messageH = Math.min(80, Math.max(30, (ui.Height / u - 90 - 300))) * u;
  place['feedback-message'] = { x, y: y + 10 * u, w: width, h: messageH };
  y += messageH + 14 * u;
  context.fillRect(x, y, width, Math.max(1, u));
  y += 24 * u;
  if (!reporting) {
    label(context, ui, 'EMAIL (optional)', x, y, 'left', 12);
    place['feedback-email'] = { x, y: y + 10 * u, w: width, h: 26 * u };
    y += 40 * u;
    context.fillRect(x, y, width, Math.max(1, u));
    y += 24 * u;
    label(context, ui, `SHARE PATCH AND DIAGNOSTICS: ${form.includeContext ? 'ON' : 'OFF'}`, x, y, 'left', 12);
    place['feedback-include'] = { x, y: y - 12 * u, w: width, h: 24 * u };
    y += 24 * u;
  }
  const sendLabel = form.buttonLabel();
  if (sendLabel) {
    button(context, ui, boxes, 'feedbackSend', sendLabel, x, y, width, panel.hovered);
    place['feedback-send'] = { x, y, w: width, h: buttonUnits * u };
  }
  y += (buttonUnits + 20) * u;
  label(context, ui, form.status.textContent, x, y, 'left', 12);
  for (const box of Object.values(place)) box.y += column.screenDy;
  form.place(place, ui.Metrics?.PixelRatio ?? globalThis.devicePixelRatio ?? 1, column.panelY + stripUnits * u, ui.Palette[16]);
}

// Row offsets of the signed-in view from its top (u): the two rows of numbers, the favourites,
// the buttons; a phone-shaped window puts three favourites in a row of 110u.
const accountRows = Object.freeze({ first: 27, second: 96, favourites: 168, buttons: 278, perRow: 6, favouriteRow: 0, remixDrop: 0 });
const accountRowsPhone = Object.freeze({ first: 40, second: 130, favourites: 232, buttons: 506, perRow: 3, favouriteRow: 110, remixDrop: 18 });

// "Favourite blocks" (up to six the catalogue knows, by name) and the most remixed patch.
function drawFavourites(context, ui, column, stats, rows) {
  const u = ui.Unit;
  const y = column.y + rows.favourites * u;
  const known = (Array.isArray(stats.favourites) ? stats.favourites : []).map((f) => blockById.get(f?.type)).filter(Boolean).slice(0, 6);
  label(context, ui, 'Favourite blocks', column.x, y - 20 * u, 'left', 12);
  if (known.length === 0) label(context, ui, 'Save a patch to see your favourite blocks here.', column.x, y + 10 * u, 'left', 12);
  const cellW = column.w / rows.perRow;
  known.forEach((row, i) => {
    const cx = column.x + ((i % rows.perRow) + 0.5) * cellW;
    const top = y + Math.floor(i / rows.perRow) * rows.favouriteRow * u;
    // The block's picture at half the grid size, its name under it (two lines when too wide).
    context.save();
    drawBlock(context, { originX: cx, originY: top + 8 * u, scaledGridSize: (ui.GridSize ?? 30 * u) / 2 }, { colors: ui.Palette },
      { block: { x: 0, y: 0 }, def: row });
    context.restore();
    context.font = font(ui, 11);
    wrapWords(row.name.toUpperCase(), cellW - 8 * u, (t) => context.measureText(t).width).slice(0, 2)
      .forEach((part, line) => label(context, ui, part, cx, top + (30 + line * 13) * u, 'center', 11));
  });
  const remixed = stats.mostRemixed;
  if (remixed && typeof remixed.title === 'string' && Number(remixed.n) > 0) {
    const n = Math.floor(Number(remixed.n));
    const favouriteRows = Math.max(1, Math.ceil(known.length / rows.perRow));
    const remixY = y + (known.length ? 72 : 50) * u + ((favouriteRows - 1) * rows.favouriteRow + rows.remixDrop) * u;
    const text = `Most remixed: ${remixTitle(remixed.title)}`;
    const count = `${n} ${n === 1 ? 'time' : 'times'}`;
    if (column.phone) {
      label(context, ui, text, column.x, remixY, 'left', 12);
      label(context, ui, count, column.x, remixY + 18 * u, 'left', 12);
    } else label(context, ui, `${text}, ${count}`, column.x + column.w, remixY, 'right', 12);
  }
}
