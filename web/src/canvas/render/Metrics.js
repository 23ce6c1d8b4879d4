// The canvas layer's Metrics: the unit, grid size and window form the panels lay themselves out
// with, their text styles, and the grid cell under a pointer.
import { screenMetrics } from './screenMetrics.js';

const optionsAnchors = { desktop: [0.3, 0.6], tablet: [0.2, 0.5], phone: [0.5, 0.4] };
const itemsPerPage = { desktop: 6, tablet: 4, phone: 3 };

function font(weight, px, family) {
  return `${weight} ${Math.round(px)}px ${family}`;
}

export class Metrics {
  /** @param view {cssWidth, cssHeight, pixelRatio, zoom, panX, panY} */
  constructor(view) {
    this.Compute(view);
  }

  Compute({ cssWidth, cssHeight, pixelRatio = 1, zoom = 1, panX = 0, panY = 0 }) {
    const m = screenMetrics(cssWidth, cssHeight, pixelRatio, zoom, panX, panY);
    this.Screen = m;
    this.Form = m.form;
    this.Division = m.division;
    this.PixelRatio = pixelRatio;
    this.Unit = m.unit;
    this.GridSize = m.gridSize;
    this.ScaledUnit = m.scaledUnit;
    this.ScaledGridSize = m.scaledGridSize;
    this.Width = m.width;
    this.Height = m.height;
    this.OptionsAnchor = optionsAnchors[m.form];
    this.ItemsPerPage = itemsPerPage[m.form];
    const u = m.unit;
    const pr = pixelRatio;
    this.TxtHeader = font(200, u * 28, 'Dosis');
    this.TxtHeaderPR = font(200, (u * 28) / pr, 'Dosis');
    this.TxtSlider = font(200, u * 33, 'Dosis');
    this.TxtUrl = font(200, (u * 24) / pr, 'Dosis');
    this.TxtUrl2 = font(200, u * 24, 'Dosis');
    this.TxtMid = font(400, u * 10, 'Dosis');
    this.TxtLarge = font(400, u * 11, 'Dosis');
    this.TxtBody = font(200, u * 8, 'Dosis');
    this.TxtItalic = font('italic 300', u * 7.5, '"Merriweather Sans"');
    this.TxtItalic2 = font('italic 300', u * 8, '"Merriweather Sans"');
    this.TxtItalic3 = font('italic 300', u * 9, '"Merriweather Sans"');
    this.TxtData = font(400, u * 5, '"PT Sans"');
    return this;
  }

  /** The grid cell under a device pixel point: round((point - pan·zoom·unit - centre) / scaled grid). */
  GridCellAt([x, y]) {
    const m = this.Screen;
    return [
      Math.round((x - m.panX * m.zoom * m.unit - m.width / 2) / m.scaledGridSize),
      Math.round((y - m.panY * m.zoom * m.unit - m.height / 2) / m.scaledGridSize),
    ];
  }

  /** Device pixels of n units. */
  U(n) {
    return n * this.Unit;
  }
}

