// The automation bindings of the plug-ins and the menu that edits them: a parameter of a block is
// bound to one of the eight host parameter slots, and a slot may have a learned MIDI controller.
import { parseColour } from '../shapes/palettes.js';

export const slotCount = 8;

const bindingKey = (id, param) => `${id}:${param}`;
const validSlot = (slot) => Number.isInteger(slot) && slot >= 1 && slot <= slotCount;

export class AutomationBindings {
  constructor() {
    this.bySlot = new Map(); // slot -> {id, param}
    this.ccBySlot = new Map(); // slot -> controller number
  }

  slotOf(id, param) {
    for (const [slot, b] of this.bySlot) if (bindingKey(b.id, b.param) === bindingKey(id, param)) return slot;
    return 0;
  }

  /** Map of "id:param" -> slot. */
  bindings() {
    return new Map([...this.bySlot].map(([slot, b]) => [bindingKey(b.id, b.param), slot]));
  }

  ccOf(slot) { return this.ccBySlot.get(slot) ?? null; }

  /** Binds (slot 1-8) or unbinds (slot 0) a parameter; another binding of that slot goes. */
  bind(id, param, slot) {
    const current = this.slotOf(id, param);
    if (current) this.bySlot.delete(current);
    if (validSlot(slot)) this.bySlot.set(slot, { id, param });
    return { slot: validSlot(slot) ? slot : 0, id, param };
  }

  learned(slot, cc) {
    if (validSlot(slot) && Number.isInteger(cc) && cc >= 0 && cc <= 127) this.ccBySlot.set(slot, cc);
  }

  /** Rebuilt from a document's "automation" entries {slot, block (key), param, cc}. */
  rebuild(entries, idOfKey) {
    this.bySlot.clear();
    this.ccBySlot.clear();
    if (!Array.isArray(entries)) return;
    for (const e of entries) {
      if (!e || typeof e !== 'object' || !validSlot(e.slot)) continue;
      const id = typeof e.block === 'string' ? idOfKey(e.block) : null;
      if (id !== null && typeof e.param === 'string') this.bySlot.set(e.slot, { id, param: e.param });
      if (Number.isInteger(e.cc)) this.learned(e.slot, e.cc);
    }
  }
}

/** The rows of the menu for a parameter: [{label, action, slot?, dimmed?}]. */
export function automationRows(bindings, id, param) {
  const bound = bindings.slotOf(id, param);
  const rows = [{ label: 'CLEAR', action: 'bind', slot: 0, dimmed: bound === 0 }];
  for (let slot = 1; slot <= slotCount; slot += 1) {
    rows.push({ label: `${slot === bound ? '● ' : ''}MURL ${slot}`, action: 'bind', slot });
  }
  if (bound) {
    const cc = bindings.ccOf(bound);
    rows.push({ label: cc === null ? 'LEARN MIDI CC' : `CC ${cc} · LEARN AGAIN`, action: 'learn', slot: bound });
  }
  return rows;
}

const learnCloseMs = 900;
const menuColours = [17, 18, 19, 20];

/*
 * The menu element ("murl-menu") at a client point. options: {document, window, palette (the 28
 * colours), unit, readableOn(colour) -> text colour, bindings, id, param, title, emit(name, payload)}.
 * Returns a close function. The next press outside closes it.
 */
export function openAutomationMenu(options) {
  const { document: doc, window: win, palette, bindings, id, param } = options;
  doc.getElementById('murl-menu')?.remove();
  const menu = doc.createElement('div');
  menu.id = 'murl-menu';
  const shadow = `0 ${5 * (options.unit ?? 1)}px 0 ${withAlpha(palette[2], 0.16)}`;
  Object.assign(menu.style, {
    position: 'fixed', left: `${options.x}px`, top: `${options.y}px`, zIndex: '10', background: withAlpha(palette[2], 0.9),
    color: palette[16], font: '400 13px Dosis, sans-serif', letterSpacing: '0.05em', padding: '6px 0', minWidth: '150px',
    boxShadow: shadow, userSelect: 'none', cursor: 'default',
  });
  const row = (text) => {
    const el = doc.createElement('div');
    el.textContent = text;
    el.style.padding = '3px 14px';
    menu.appendChild(el);
    return el;
  };
  row(`${options.title} › ${options.paramName}`.toUpperCase()).style.opacity = '0.6';
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    menu.remove();
    win.removeEventListener('pointerdown', outside, true);
  };
  const outside = (event) => {
    if (!menu.contains(event.target)) close();
  };
  automationRows(bindings, id, param).forEach((r, i) => {
    const el = row(r.label);
    el.dataset.action = r.action;
    el.dataset.slot = String(r.slot);
    if (r.dimmed) el.style.opacity = '0.4';
    const colour = palette[menuColours[i % menuColours.length]];
    el.addEventListener('pointerenter', () => {
      el.style.background = colour;
      el.style.color = options.readableOn?.(colour) ?? palette[16];
    });
    el.addEventListener('pointerleave', () => {
      el.style.background = '';
      el.style.color = '';
    });
    el.addEventListener('click', () => {
      if (r.action === 'learn') {
        options.emit('vm_learnCC', { slot: r.slot });
        el.textContent = 'MOVE A KNOB…';
        win.setTimeout(close, learnCloseMs);
        return;
      }
      options.emit('vm_automation', bindings.bind(id, param, r.slot));
      close();
    });
  });
  doc.body.appendChild(menu);
  win.addEventListener('pointerdown', outside, true);
  return close;
}

function withAlpha(colour, alpha) {
  const rgb = parseColour(colour);
  return rgb ? `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})` : colour;
}
