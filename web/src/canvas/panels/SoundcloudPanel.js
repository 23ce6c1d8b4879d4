// The sample search panel: a full-window panel over the stage with one text input, the search
// buttons, the results of the block it was opened for (five a page) and the file button. It keeps
// no results of its own: they live in the block, so a search survives closing the panel.
import { Easing } from '../tween.js';
import { cleanSearchText, randomSearchText, removedBefore } from '../../app/samples/searchTexts.js';

const ease = Easing.Exponential.InOut;
const slideMs = 500;
const pageSlideMs = 350;
export const resultsPerPage = 5;
const columnUnits = 430;
const inputTopUnits = 60;
const inputUnits = 40;
const buttonsTopUnits = 120;
const buttonUnits = 32;
const listTopUnits = 170;
const rowUnits = 44;
const closeUnits = 20;
const fileButtonUnits = 36;

const font = (ui, px, style = '', weight = 400) => `${style} ${weight} ${Math.round(px * ui.Unit)}px Dosis`.trim();

export class SoundcloudPanel {
  /**
   * host: ui (CanvasUiState), tweens, field {container, input} (the page's search text field),
   * place(rect or null) (puts the field over a CSS pixel rectangle), loadSample(block), redraw().
   */
  constructor({ ui, tweens, field, place, loadSample, redraw }) {
    this.Name = 'SoundcloudPanel';
    this.ui = ui;
    this.tweens = tweens;
    this.host = { place, loadSample, redraw };
    this.Open = false;
    this.OffsetY = -1;
    this.Block = null;
    this.Page = 1;
    /** The list's slide position in pages (0 = page 1). */
    this.ListPosition = 0;
    this.boxes = [];
    this.drawnResults = null;
    this.slide = null;
    this.listSlide = null;
    this.input = field?.input ?? null;
    if (field) this.listen(field);
  }

  // The field keeps only what a search may hold; the caret stays where it was.
  listen({ container, input }) {
    container.style.zIndex = '5';
    input.addEventListener('input', () => {
      const caret = input.selectionStart ?? input.value.length;
      const kept = cleanSearchText(input.value);
      if (kept === input.value) return;
      const at = Math.min(kept.length, caret - removedBefore(input.value, caret));
      input.value = kept;
      input.setSelectionRange?.(at, at);
    });
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') {
        event.preventDefault();
        this.Submit();
      }
    });
    input.addEventListener('keyup', (event) => event.stopPropagation());
  }

  Init(scene) { if (scene?.state) this.ui = scene.state; }

  Resize() {
    if (!this.Open) this.OffsetY = -this.ui.Height;
  }

  get u() { return this.ui.Unit; }

  /** Opens for a block: its last page and query, or a first random search. */
  OpenPanel(block) {
    if (!block) return;
    this.Block = block;
    if (!block.SearchString) this.RandomSearch(block);
    this.Page = block.ResultsPage || 1;
    this.ListPosition = this.Page - 1;
    if (this.input) this.input.value = block.SearchString;
    this.Open = true;
    this.slide?.stop();
    if (!(this.OffsetY < 0)) this.OffsetY = -this.ui.Height;
    this.slide = this.tweens.tween(this).to({ OffsetY: 0 }, slideMs).easing(ease).start();
    this.host.redraw?.();
  }

  /** Slides away, remembering the page; the field goes when the slide ends. */
  ClosePanel() {
    if (!this.Open) return;
    if (this.Block) this.Block.ResultsPage = this.Page;
    this.input?.blur();
    this.slide?.stop();
    this.slide = this.tweens.tween(this).to({ OffsetY: -this.ui.Height }, slideMs).easing(ease).onComplete(() => {
      this.Open = false;
      this.host.place(null);
    }).start();
  }

  Close() { this.ClosePanel(); }

  /** Searches the field's text for the block and shows page 1. */
  Submit() {
    const block = this.Block;
    if (!block) return;
    this.input?.blur();
    const query = cleanSearchText(this.input?.value ?? '');
    if (this.input) this.input.value = query;
    this.search(block, query);
  }

  /** Searches two random words. */
  RandomSearch(block = this.Block) {
    if (!block) return;
    const query = randomSearchText();
    if (this.input && block === this.Block) this.input.value = query;
    this.search(block, query);
  }

  search(block, query) {
    block.SearchString = query;
    this.showPage(1, false);
    block.Search(query).finally(() => this.host.redraw?.());
  }

  get pageCount() {
    const n = this.Block?.SearchResults.length ?? 0;
    return Math.max(1, Math.ceil(n / resultsPerPage));
  }

  showPage(page, slide = true) {
    this.Page = Math.min(Math.max(1, page), this.pageCount);
    this.listSlide?.stop();
    if (slide) this.listSlide = this.tweens.tween(this).to({ ListPosition: this.Page - 1 }, pageSlideMs).easing(ease).start();
    else this.ListPosition = this.Page - 1;
  }

  /** True while the panel moves, searches or has new results to draw. */
  Update() {
    if (!this.Open) return false;
    const block = this.Block;
    return !!block && (block.Searching || block.SearchResults !== this.drawnResults);
  }

  Hit() { return this.Open; }
  HitTests(point) { return this.boxAt(point)?.name ?? null; }
  MouseMove() {}
  MouseUp() { return this.Open; }

  MouseDown(point) {
    if (!this.Open) return false;
    const box = this.boxAt(point);
    if (!box || this.OffsetY < -1) return true;
    const block = this.Block;
    if (box.name === 'close') this.ClosePanel();
    else if (box.name === 'search') this.Submit();
    else if (box.name === 'random') this.RandomSearch();
    else if (box.name === 'previous') this.showPage(this.Page - 1);
    else if (box.name === 'next') this.showPage(this.Page + 1);
    else if (box.name === 'file') {
      this.ClosePanel();
      this.host.loadSample(block);
    } else if (box.name === 'result' && Math.abs(this.ListPosition - (this.Page - 1)) < 1e-3) {
      const result = block.SearchResults[box.index];
      if (result) {
        block.LoadTrack(result);
        this.ClosePanel();
      }
    }
    this.host.redraw?.();
    return true;
  }

  // The last drawn box is on top.
  boxAt([x, y]) {
    return this.boxes.findLast((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) ?? null;
  }

  // Screen centre (CSS pixels) of a control, for tests: close, search, random, previous, next,
  // file, result0..result4 (the rows of the page shown).
  centreOf(name) {
    const r = this.ui.Metrics?.PixelRatio ?? 1;
    const row = /^result(\d)$/.exec(name);
    const b = row ? this.boxes.find((box) => box.name === 'result' && box.index === (this.Page - 1) * resultsPerPage + Number(row[1]))
      : this.boxes.find((box) => box.name === name);
    return b ? { x: (b.x + b.w / 2) / r, y: (b.y + b.h / 2) / r } : null;
  }

  Draw(context) {
    if (!this.Open || !this.Block) {
      this.boxes = [];
      return;
    }
    const { ui, u } = this;
    const block = this.Block;
    const boxes = [];
    const colour = (i) => ui.Palette[i] ?? '#000';
    const top = this.OffsetY;
    const width = Math.min(columnUnits * u, ui.Width - 40 * u);
    const left = (ui.Width - width) / 2;
    context.save();
    context.globalAlpha = 0.95;
    context.fillStyle = colour(2);
    context.fillRect(0, top, ui.Width, ui.Height);
    context.globalAlpha = 1;
    context.fillStyle = colour(16);
    context.strokeStyle = colour(16);
    context.textBaseline = 'middle';
    context.lineWidth = Math.max(1, u);

    // Close cross.
    const cx = left + width + 10 * u;
    const cy = top + 40 * u;
    const c = (closeUnits / 2) * u;
    context.beginPath();
    context.moveTo(cx - c / 2, cy - c / 2); context.lineTo(cx + c / 2, cy + c / 2);
    context.moveTo(cx + c / 2, cy - c / 2); context.lineTo(cx - c / 2, cy + c / 2);
    context.stroke();
    boxes.push({ name: 'close', x: cx - c, y: cy - c, w: 2 * c, h: 2 * c });

    // The field sits over its rule.
    const inputY = top + inputTopUnits * u;
    context.fillRect(left, inputY + inputUnits * u, width, Math.max(1, u));
    const r = ui.Metrics?.PixelRatio ?? 1;
    this.host.place({ x: left / r, y: inputY / r, width: width / r, height: (inputUnits * u) / r, fontPx: (inputUnits * u * 0.7) / r });

    // Search and random buttons.
    const buttonsY = top + buttonsTopUnits * u;
    const half = (width - 10 * u) / 2;
    [['search', 'SEARCH FREESOUND', left], ['random', 'RANDOMISE', left + half + 10 * u]].forEach(([name, label, x]) => {
      context.strokeRect(x, buttonsY, half, buttonUnits * u);
      context.font = font(ui, 14, '', 600);
      context.textAlign = 'center';
      context.fillText(label, x + half / 2, buttonsY + (buttonUnits * u) / 2);
      boxes.push({ name, x, y: buttonsY, w: half, h: buttonUnits * u });
    });

    const listY = top + listTopUnits * u;
    const listHeight = resultsPerPage * rowUnits * u;
    const results = block.SearchResults;
    if (block.Searching) {
      this.drawLoading(context, left + width / 2, listY + listHeight / 2);
    } else if (results.length === 0) {
      context.font = font(ui, 16, 'italic');
      context.textAlign = 'center';
      context.fillText('NO RESULTS FOUND', left + width / 2, listY + listHeight / 2);
    } else {
      this.drawResults(context, boxes, { left, width, listY, listHeight });
    }
    this.drawnResults = results;
    context.restore();
    this.boxes = boxes;
  }

  // The list slides a column width per page; rows are drawn as text only.
  drawResults(context, boxes, { left, width, listY, listHeight }) {
    const { ui, u } = this;
    const results = this.Block.SearchResults;
    context.save();
    context.beginPath();
    context.rect(left, listY, width, listHeight);
    context.clip();
    context.textAlign = 'left';
    results.forEach((result, index) => {
      const page = Math.floor(index / resultsPerPage);
      const x = left + (page - this.ListPosition) * columnUnits * u;
      if (x >= left + width || x + width <= left) return;
      const y = listY + (index % resultsPerPage) * rowUnits * u;
      context.font = font(ui, 15, 'italic');
      context.fillText(result.Title, x, y + 14 * u, width - 30 * u);
      context.font = font(ui, 12);
      context.fillText(`By ${result.User}`, x, y + 31 * u, width - 30 * u);
      const ax = x + width - 12 * u;
      const ay = y + 22 * u;
      context.beginPath();
      context.moveTo(ax - 4 * u, ay - 6 * u); context.lineTo(ax + 2 * u, ay); context.lineTo(ax - 4 * u, ay + 6 * u);
      context.stroke();
      if (page === this.Page - 1) boxes.push({ name: 'result', index, x: left, y, w: width, h: rowUnits * u });
    });
    context.restore();

    const footY = listY + listHeight + 16 * u;
    const first = (this.Page - 1) * resultsPerPage + 1;
    const last = Math.min(results.length, this.Page * resultsPerPage);
    let counter = `${first} - ${last} of ${results.length}`;
    if (this.pageCount > 1) counter += `   ${this.Page}/${this.pageCount}`;
    context.font = font(ui, 13);
    context.textAlign = 'center';
    context.fillText(counter, left + width / 2, footY);
    if (this.pageCount > 1) {
      const size = 8 * u;
      [['previous', left + size, -1], ['next', left + width - size, 1]].forEach(([name, x, dir]) => {
        context.globalAlpha = (dir < 0 ? this.Page > 1 : this.Page < this.pageCount) ? 1 : 0.3;
        context.beginPath();
        context.moveTo(x - dir * size / 2, footY - size); context.lineTo(x + dir * size / 2, footY); context.lineTo(x - dir * size / 2, footY + size);
        context.stroke();
        boxes.push({ name, x: x - 2 * size, y: footY - 2 * size, w: 4 * size, h: 4 * size });
      });
      context.globalAlpha = 1;
    }
  }

  drawLoading(context, x, y) {
    const r = 10 * this.u;
    const angle = ((this.tweens.now % 1000) / 1000) * Math.PI * 2;
    context.beginPath();
    for (let k = 0; k < 4; k++) {
      const a = angle + (k * Math.PI) / 2;
      if (k === 0) context.moveTo(x + r * Math.cos(a), y + r * Math.sin(a));
      else context.lineTo(x + r * Math.cos(a), y + r * Math.sin(a));
    }
    context.closePath();
    context.fill();
  }

  /** The file button under the panel (drawn after every other panel). */
  DrawFileButton(context) {
    if (!this.Open) return;
    const { ui, u } = this;
    const width = Math.min(columnUnits * u, ui.Width - 40 * u);
    const left = (ui.Width - width) / 2;
    const y = this.OffsetY + ui.Height - (fileButtonUnits + 16) * u;
    context.save();
    context.strokeStyle = ui.Palette[16] ?? '#000';
    context.fillStyle = ui.Palette[16] ?? '#000';
    context.lineWidth = Math.max(1, u);
    context.strokeRect(left, y, width, fileButtonUnits * u);
    context.font = font(ui, 14, '', 600);
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.fillText('UPLOAD FILE', left + width / 2, y + (fileButtonUnits * u) / 2);
    context.restore();
    this.boxes.push({ name: 'file', x: left, y, w: width, h: fileButtonUnits * u });
  }
}
