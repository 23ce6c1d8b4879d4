// The like mark of gallery rows and the credit line: a heart, filled when liked, outlined when not.

/** Draws the mark with its centre at (x, y), `size` device pixels wide, in the current fill colour. */
export function drawLikeMark(ctx, x, y, size, liked) {
  const s = size / 2;
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(x, y + s * 0.85);
  ctx.bezierCurveTo(x - s * 1.1, y + s * 0.05, x - s * 0.9, y - s * 0.95, x, y - s * 0.35);
  ctx.bezierCurveTo(x + s * 0.9, y - s * 0.95, x + s * 1.1, y + s * 0.05, x, y + s * 0.85);
  ctx.closePath();
  if (liked) ctx.fill();
  else {
    ctx.strokeStyle = ctx.fillStyle;
    ctx.lineWidth = Math.max(1, size / 9);
    ctx.stroke();
  }
  ctx.restore();
}
