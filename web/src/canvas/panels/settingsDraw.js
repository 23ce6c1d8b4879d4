// Drawing and hit boxes of the settings panel: the tab strip, the close cross and each tab's
// content. Every drawn control records its box, so a press finds what it landed on.
import { compactNumber, playedTime, remixTitle, signInMethods } from './accountTexts.js';
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { accountPanelTexts } from './AccountPanel.js';
import { pageVersion } from '../../site/buildInfo.js';
import { settingsTexts } from './settingsModel.js';
import { drawVerifyQr } from './verifyQr.js';
import { wrapWords } from './MessagePanel.js';

const stripUnits = 60;
const contentTopUnits = 120;
const rowUnits = 48;
const buttonUnits = 40;

const font = (ui, px, weight = 400) => `${weight} ${Math.round(px * ui.Unit)}px Dosis`;

// Draws the panel; returns the control boxes [{name, x, y, w, h}] in device pixels.
export function drawSettings(context, panel, ui) {
  const u = ui.Unit;
  const boxes = [];
  const colour = (i) => ui.Palette[i] ?? '#000';
  context.save();
  context.globalAlpha = 0.95;
  context.fillStyle = colour(2);
  context.fillRect(0, 0, ui.Width, ui.Height);
  context.globalAlpha = 1;
  context.textBaseline = 'middle';
  context.font = font(ui, 14, 600);
  const stripWidth = (ui.Width * 4) / 7;
  const widths = panel.MenuItems.map((item) => context.measureText(item.Name).width + 60 * u);
  let x = (ui.Width - widths.reduce((a, b) => a + b, 0)) / 2;
  panel.MenuItems.forEach((item, i) => {
    context.fillStyle = colour(16);
    context.globalAlpha = 0.5 + 0.5 * item.Selected;
    context.textAlign = 'center';
    context.fillText(item.Name, x + widths[i] / 2, (stripUnits / 2) * u);
    if (item.Selected > 0) context.fillRect(x + 20 * u, (stripUnits - 12) * u, widths[i] - 40 * u, 2 * u);
    boxes.push({ name: `tab${i}`, x, y: 0, w: widths[i], h: stripUnits * u });
    x += widths[i];
  });
  context.globalAlpha = 1;
  const cross = { name: 'close', x: (ui.Width + stripWidth) / 2, y: 20 * u, w: 20 * u, h: 20 * u };
  context.strokeStyle = colour(16);
  context.lineWidth = Math.max(1, 2 * u);
  context.beginPath();
  context.moveTo(cross.x, cross.y); context.lineTo(cross.x + cross.w, cross.y + cross.h);
  context.moveTo(cross.x + cross.w, cross.y); context.lineTo(cross.x, cross.y + cross.h);
  context.stroke();
  boxes.push(cross);
  const column = { x: (ui.Width - stripWidth) / 2, y: contentTopUnits * u, w: stripWidth };
  const content = [drawSettingsTab, drawFeedbackTab, drawAboutTab, drawAccountTab][panel._OpenTab];
  content?.(context, panel, ui, column, boxes);
  context.restore();
  return boxes;
}

function label(context, ui, text, x, y, align = 'left', px = 14) {
  context.font = font(ui, px);
  context.textAlign = align;
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.fillText(text, x, y);
}

function button(context, ui, boxes, name, text, x, y, w) {
  const u = ui.Unit;
  context.fillStyle = ui.Palette[4] ?? '#888';
  context.fillRect(x, y, w, buttonUnits * u);
  context.font = font(ui, 14, 600);
  context.textAlign = 'center';
  context.fillStyle = ui.Palette[2] ?? '#fff';
  context.fillText(text.toUpperCase(), x + w / 2, y + (buttonUnits / 2) * u, Math.max(1, w - 12 * u));
  boxes.push({ name, x, y, w, h: buttonUnits * u });
}

function drawSettingsTab(context, panel, ui, column, boxes) {
  const u = ui.Unit;
  const rows = ['Color Theme', 'Master Volume', 'DB Meter'];
  const labelWidth = Math.max(...rows.map((r) => { context.font = font(ui, 14); return context.measureText(r).width; })) + 15 * u;
  const valueX = column.x + labelWidth;
  const valueW = column.w - labelWidth;
  rows.forEach((row, i) => label(context, ui, row, column.x, column.y + (i + 0.5) * rowUnits * u));
  const themeY = column.y + 0.5 * rowUnits * u;
  label(context, ui, `◀  ${panel.host.themes()[panel.host.themeIndex()] ?? ''}  ▶`, valueX + valueW / 2, themeY - 8 * u, 'center');
  drawThemeDiamonds(context, ui, valueX + 40 * u, themeY + 10 * u, valueW - 80 * u);
  boxes.push({ name: 'themePrevious', x: valueX, y: column.y, w: 40 * u, h: rowUnits * u });
  boxes.push({ name: 'themeNext', x: valueX + valueW - 40 * u, y: column.y, w: 40 * u, h: rowUnits * u });
  const sliderY = column.y + rowUnits * u;
  context.fillStyle = ui.Palette[16] ?? '#000';
  context.globalAlpha = 0.3;
  context.fillRect(valueX, sliderY + 22 * u, valueW, 4 * u);
  context.globalAlpha = 1;
  context.fillRect(valueX, sliderY + 22 * u, (valueW * panel.masterSlider) / 60, 4 * u);
  boxes.push({ name: 'master', x: valueX, y: sliderY, w: valueW, h: rowUnits * u });
  context.globalAlpha = 0.3;
  context.fillRect(valueX, column.y + 2 * rowUnits * u + 22 * u, valueW, 4 * u);
  context.globalAlpha = 1;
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
  const bottom = ui.Height - 40 * u;
  label(context, ui, settingsTexts.source, ui.Width / 2, bottom, 'center');
  boxes.push({ name: 'source', x: ui.Width / 2 - 100 * u, y: bottom - 10 * u, w: 200 * u, h: 20 * u });
  const right = column.x + column.w;
  label(context, ui, `${settingsTexts.build}${pageVersion}`, right, bottom - 40 * u, 'right', 12);
  label(context, ui, panel.usageText(), right, bottom - 20 * u, 'right', 12);
  boxes.push({ name: 'usage', x: right - 180 * u, y: bottom - 30 * u, w: 180 * u, h: 20 * u });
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
    line('Waiting for you to approve it…');
    button(context, ui, boxes, 'back', 'Back', column.x, column.y + 220 * u, column.w / 2 - 5 * u);
    if (account.host.site.browser) button(context, ui, boxes, 'openBrowser', 'Open Browser Again', column.x + column.w / 2 + 5 * u, column.y + 220 * u, column.w / 2 - 5 * u);
  } else if (account.View === 'name') {
    line('Choose your name');
    context.fillRect(column.x, column.y + 92 * u, column.w, Math.max(1, u));
    boxes.push({ name: 'nameField', x: column.x, y: column.y + 48 * u, w: column.w, h: 42 * u });
    button(context, ui, boxes, 'saveName', account.Busy ? accountPanelTexts.busy : 'Save Name', column.x, column.y + 120 * u, column.w);
  } else if (account.Account === undefined) line('…');
  else if (account.Account === null) {
    line(accountPanelTexts.signedOut);
    button(context, ui, boxes, 'signIn', account.Busy ? accountPanelTexts.busy : accountPanelTexts.signIn, column.x, y + 35 * u, column.w);
  } else {
    const stats = account.Account.stats ?? {};
    line('Stats');
    const played = playedTime(stats.playMs);
    const cells = [[stats.patches, 'Patches'], [stats.remixes, 'Remixes'], [stats.likes, 'Likes'], [stats.opens, 'Plays'],
      [null, played.label, played.value], [stats.blocksAdded, 'Blocks added'], [stats.particles, 'Particles'], [stats.laserTurns, 'Laser turns']];
    cells.forEach(([n, name, text], i) => {
      const cx = column.x + ((i % 4) + 0.5) * (column.w / 4);
      const cy = column.y + (i < 4 ? 27 : 96) * u;
      label(context, ui, text ?? compactNumber(n), cx, cy, 'center', 20);
      label(context, ui, name, cx, cy + 22 * u, 'center', 11);
    });
    drawFavourites(context, ui, column, stats);
    button(context, ui, boxes, 'signOut', account.Busy ? accountPanelTexts.busy : 'Sign Out', column.x, column.y + 278 * u, column.w);
    y = column.y + 278 * u + 60 * u;
    line(`Sign-in methods: ${signInMethods(account.Account)}`);
  }
  if (account.Message) label(context, ui, account.Message, column.x, column.y + 330 * u);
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
    button(context, ui, boxes, 'feedbackSend', sendLabel, x, y, width);
    place['feedback-send'] = { x, y, w: width, h: buttonUnits * u };
  }
  y += (buttonUnits + 20) * u;
  label(context, ui, form.status.textContent, x, y, 'left', 12);
  form.place(place, ui.Metrics?.PixelRatio ?? globalThis.devicePixelRatio ?? 1, stripUnits * u, ui.Palette[16]);
}

// "Favourite blocks" (up to six the catalogue knows, by name) and the most remixed patch.
function drawFavourites(context, ui, column, stats) {
  const u = ui.Unit;
  const y = column.y + 168 * u;
  const known = (Array.isArray(stats.favourites) ? stats.favourites : []).map((f) => blockById.get(f?.type)).filter(Boolean).slice(0, 6);
  label(context, ui, 'Favourite blocks', column.x, y - 20 * u, 'left', 12);
  if (known.length === 0) label(context, ui, 'Save a patch to see your favourite blocks here.', column.x, y + 10 * u, 'left', 12);
  known.forEach((row, i) => label(context, ui, row.name.toUpperCase(), column.x + (i + 0.5) * (column.w / 6), y + 10 * u, 'center', 11));
  const remixed = stats.mostRemixed;
  if (remixed && typeof remixed.title === 'string' && Number(remixed.n) > 0) {
    const n = Math.floor(Number(remixed.n));
    label(context, ui, `Most remixed: ${remixTitle(remixed.title)}, ${n} ${n === 1 ? 'time' : 'times'}`, column.x + column.w, y + 50 * u, 'right', 12);
  }
}
