// The patches panel's views that cover a tab: the picked file, the delete question and the
// replace question. Each records its buttons' boxes for the panel's press handling.
import { buttonUnits, drawButton, drawLines, drawText } from './patchesDraw.js';
import { deleteQuestion, patchesTexts as t } from './patchesTexts.js';

export function drawView(ctx, panel, rect, boxes) {
  const draw = { file: drawFileView, remove: drawRemoveView, confirm: drawConfirmView }[panel.View];
  draw?.(ctx, panel, rect, boxes);
}

// Buttons side by side across the column, each with an optional line under it.
function buttonRow(ctx, ui, boxes, rect, y, buttons) {
  const u = ui.Unit;
  const gap = 12 * u;
  const w = (rect.w - gap * (buttons.length - 1)) / buttons.length;
  buttons.forEach((b, i) => {
    const x = rect.x + i * (w + gap);
    drawButton(ctx, ui, boxes, { name: b.name, text: b.text, x, y, w, outline: b.outline });
    if (b.line) drawLines(ctx, ui, b.line, x + w / 2, y + (buttonUnits + 6) * u, w, { px: 8, alpha: 0.6 });
  });
}

function heading(ctx, ui, text, rect, y) {
  drawText(ctx, ui, text.toUpperCase(), rect.x + rect.w / 2, y, { align: 'center', px: 16, weight: 600, maxWidth: rect.w });
}

function drawFileView(ctx, panel, rect, boxes) {
  const { ui } = panel;
  const u = ui.Unit;
  const picked = panel.Picked ?? {};
  let y = rect.y + 20 * u;
  if (picked.error) {
    heading(ctx, ui, t.notAPatch, rect, y);
    y += 24 * u;
    y += drawLines(ctx, ui, picked.error, rect.x + rect.w / 2, y, rect.w, { px: 9 });
    y += 20 * u;
  } else {
    heading(ctx, ui, picked.title ?? '', rect, y);
    y += 40 * u;
    buttonRow(ctx, ui, boxes, rect, y, [
      { name: 'fileOpen', text: t.open, line: t.replaceLine },
      { name: 'fileInsert', text: t.insert, line: t.insertLine },
    ]);
    y += (buttonUnits + 50) * u;
  }
  buttonRow(ctx, ui, boxes, { ...rect, x: rect.x + rect.w / 3, w: rect.w / 3 }, y, [{ name: 'back', text: t.back, outline: true }]);
}

function drawRemoveView(ctx, panel, rect, boxes) {
  const { ui } = panel;
  const u = ui.Unit;
  const item = panel.PendingRemoval;
  if (!item) return;
  let y = rect.y + 20 * u;
  heading(ctx, ui, deleteQuestion(item.name), rect, y);
  y += 24 * u;
  y += drawLines(ctx, ui, panel.library.removeLine(item), rect.x + rect.w / 2, y, rect.w, { px: 9 });
  buttonRow(ctx, ui, boxes, rect, y + 20 * u, [
    { name: 'removeCancel', text: t.cancel, outline: true },
    { name: 'removeDelete', text: t.delete },
  ]);
}

function drawConfirmView(ctx, panel, rect, boxes) {
  const { ui } = panel;
  const u = ui.Unit;
  let y = rect.y + 20 * u;
  heading(ctx, ui, t.replaceQuestion, rect, y);
  y += 24 * u;
  y += drawLines(ctx, ui, t.unsavedLine, rect.x + rect.w / 2, y, rect.w, { px: 9 });
  buttonRow(ctx, ui, boxes, rect, y + 20 * u, [
    { name: 'confirmCancel', text: t.cancel, outline: true },
    { name: 'confirmSaveFirst', text: t.saveFirst, outline: true },
    { name: 'confirmOpenAnyway', text: t.openAnyway },
  ]);
}
