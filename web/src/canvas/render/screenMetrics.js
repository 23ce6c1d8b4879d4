// Screen metrics of the stage: the reference division of the window, the unit and grid size in
// device pixels, and the maps between grid units, pan units and device pixels. All view maths
// (pinch, wheel, fitting) works in device pixels so a stage point stays put at any pixel ratio.

export const cellUnits = 15; // units per grid cell
export const zoomMin = 0.15;
export const zoomMax = 4;
export const zoomSteps = Object.freeze([0.15, 0.25, 0.5, 1, 2, 4]);

export function clampZoom(zoom) {
  return Math.min(zoomMax, Math.max(zoomMin, zoom));
}

/** The form of the window: phone when tall, tablet when a little taller than wide, else desktop. */
export function windowForm(cssWidth, cssHeight) {
  if (cssHeight > 1.3 * cssWidth) return 'phone';
  if (cssHeight > 1.1 * cssWidth) return 'tablet';
  return 'desktop';
}

const divisions = { phone: 475, tablet: 600, desktop: 850 };

/**
 * The screen metrics for a window of cssWidth x cssHeight CSS pixels at the pixel ratio, and a
 * view (zoom, pan in units). Sizes are device pixels.
 */
export function screenMetrics(cssWidth, cssHeight, pixelRatio, zoom = 1, panX = 0, panY = 0) {
  const form = windowForm(cssWidth, cssHeight);
  const division = divisions[form];
  const unit = (Math.min(cssWidth, 2 * cssHeight) / division) * pixelRatio;
  const width = cssWidth * pixelRatio;
  const height = cssHeight * pixelRatio;
  return {
    form,
    division,
    pixelRatio,
    unit,
    gridSize: cellUnits * unit,
    scaledUnit: unit * zoom,
    scaledGridSize: cellUnits * unit * zoom,
    width,
    height,
    zoom,
    panX,
    panY,
    originX: width / 2 + panX * zoom * unit,
    originY: height / 2 + panY * zoom * unit,
  };
}

/** Device pixel position of a grid point. */
export function gridToDevice(m, gx, gy) {
  return [m.originX + gx * m.scaledGridSize, m.originY + gy * m.scaledGridSize];
}

/** Grid position of a device pixel point. */
export function deviceToGrid(m, x, y) {
  return [(x - m.originX) / m.scaledGridSize, (y - m.originY) / m.scaledGridSize];
}

/** Grid position of a CSS pixel point of the canvas. */
export function cssToGrid(m, cssX, cssY) {
  return deviceToGrid(m, cssX * m.pixelRatio, cssY * m.pixelRatio);
}

/** The stage point (pan units) under a device pixel point, for the view in m. */
export function stagePointUnder(m, x, y) {
  return [
    (x - m.width / 2) / (m.zoom * m.unit) - m.panX,
    (y - m.height / 2) / (m.zoom * m.unit) - m.panY,
  ];
}

/** The pan that puts stage point w (pan units) under device point (x, y) at the given zoom. */
export function panKeeping(m, w, x, y, zoom) {
  return [
    (x - m.width / 2) / (zoom * m.unit) - w[0],
    (y - m.height / 2) / (zoom * m.unit) - w[1],
  ];
}

/** The zoom step nearest to a zoom, by ratio (its index). */
export function nearestZoomStep(zoom) {
  let best = 0;
  for (let i = 1; i < zoomSteps.length; i++) {
    if (Math.abs(Math.log(zoomSteps[i] / zoom)) < Math.abs(Math.log(zoomSteps[best] / zoom))) best = i;
  }
  return best;
}

// Blocks whose screen position lies within this margin (units × zoom) of the edge count as off screen.
const fitMargin = 22.5;
// Room (units) around the blocks' bounding box when fitting.
const fitPadding = 90;

/**
 * The view that shows the blocks (grid positions [{x, y}]): the given view when every block is
 * on screen inside the margin, else the largest zoom step not above the current zoom at which
 * the blocks' box fits, centred. The area is the canvas (device pixels) unless given.
 */
export function fitView(m, blocks, area = { x: 0, y: 0, width: m.width, height: m.height }) {
  const view = { zoom: m.zoom, x: m.panX, y: m.panY };
  if (blocks.length === 0) return view;
  const margin = fitMargin * m.unit * m.zoom;
  const allShown = blocks.every(({ x, y }) => {
    const [sx, sy] = gridToDevice(m, x, y);
    return sx >= area.x + margin && sx <= area.x + area.width - margin
      && sy >= area.y + margin && sy <= area.y + area.height - margin;
  });
  if (allShown) return view;
  const xs = blocks.map((b) => b.x);
  const ys = blocks.map((b) => b.y);
  const minX = Math.min(...xs);
  const maxX = Math.max(...xs);
  const minY = Math.min(...ys);
  const maxY = Math.max(...ys);
  const sizeX = (maxX - minX) * cellUnits + fitPadding;
  const sizeY = (maxY - minY) * cellUnits + fitPadding;
  let zoom = zoomSteps[0];
  for (const step of zoomSteps) {
    if (step <= m.zoom + 1e-9 && sizeX * step * m.unit <= area.width && sizeY * step * m.unit <= area.height) zoom = step;
  }
  const centreX = (minX + maxX) / 2;
  const centreY = (minY + maxY) / 2;
  const areaCentreX = area.x + area.width / 2;
  const areaCentreY = area.y + area.height / 2;
  return {
    zoom,
    x: -centreX * cellUnits + (areaCentreX - m.width / 2) / (zoom * m.unit),
    y: -centreY * cellUnits + (areaCentreY - m.height / 2) / (zoom * m.unit),
  };
}
