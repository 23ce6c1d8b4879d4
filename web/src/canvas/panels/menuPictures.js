// Pictures of block types where no block exists (the header's items, the dragged item): the
// type's layers at the grid size of zoom 1 around a device pixel point; "Label" is a diamond
// with "ABC" beside it.
import { drawBlock } from '../render/drawBlock.js';
import { catalogueRowOfMenuId } from '../texts.js';

/** A new path holding a diamond of half-size `half` around (x, y). */
export function traceDiamond(ctx, x, y, half) {
  ctx.beginPath();
  ctx.moveTo(x, y - half);
  ctx.lineTo(x + half, y);
  ctx.lineTo(x, y + half);
  ctx.lineTo(x - half, y);
  ctx.closePath();
}

export function drawMenuPicture(ctx, ui, menuId, x, y, opacity = 1) {
  const u = ui.Unit;
  ctx.save();
  if (menuId === 'Label') {
    const half = 3 * u;
    const ax = x - 16 * u;
    const ay = y + ui.GridSize / 2;
    ctx.globalAlpha = opacity;
    ctx.fillStyle = ui.Palette[16];
    traceDiamond(ctx, ax, ay, half);
    ctx.fill();
    ctx.font = `400 ${Math.round(12 * u)}px Dosis`;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText('ABC', ax + 8 * u, ay);
    ctx.restore();
    return;
  }
  const row = catalogueRowOfMenuId(menuId);
  if (!row) {
    ctx.restore();
    return;
  }
  const offset = row.menuOffset ?? { x: 0, y: 0 };
  const m = { originX: x, originY: y, scaledGridSize: ui.GridSize };
  // drawBlock sets each layer's opacity itself; the wrapper scales what it sets.
  ctx.globalAlpha = opacity;
  const layered = opacity === 1 ? ctx : withOpacity(ctx, opacity);
  drawBlock(layered, m, { colors: ui.Palette }, { block: { x: offset.x ?? 0, y: offset.y ?? 0 }, def: row });
  ctx.restore();
}

// A context whose globalAlpha writes are scaled by `opacity` (a picture drawn half transparent).
function withOpacity(ctx, opacity) {
  return new Proxy(ctx, {
    get(target, name) {
      const value = target[name];
      return typeof value === 'function' ? value.bind(target) : value;
    },
    set(target, name, value) {
      target[name] = name === 'globalAlpha' ? value * opacity : value;
      return true;
    },
  });
}
