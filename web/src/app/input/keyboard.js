// The computer keyboard as a note keyboard: two rows of keys, an octave shift and the notes held
// by each key, turned into NoteOn and NoteOff commands for every computer-keyboard block.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';

const row = (codes, firstNote) => codes.map((code, i) => [code, firstNote + i]);

/** Key code -> MIDI note: the lower row plays 48 to 64, the upper row 60 to 79. */
export const keyboardNotes = Object.freeze(Object.fromEntries([
  ...row(['KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM'], 48),
  ...row(['Comma', 'KeyL', 'Period', 'Semicolon', 'Slash'], 60),
  ...row(['KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY', 'Digit7', 'KeyU'], 60),
  ...row(['KeyI', 'Digit9', 'KeyO', 'Digit0', 'KeyP', 'BracketLeft', 'Equal', 'BracketRight'], 72),
]));

const octaveUpKeys = new Set(['ArrowUp', 'NumpadAdd']);
const octaveDownKeys = new Set(['ArrowDown', 'NumpadSubtract']);
export const lowestOctaveShift = -3;
export const highestOctaveShift = 3;

export const computerKeyboardType = blockById.get('input.computer-keyboard').index;

/**
 * One key event as the keyboard needs it: `code`, `repeat`, `ctrlKey`, `metaKey`, and
 * `inTextField` (focus in an input, select, text area or editable element).
 * Results: `commands` to send on the direct path and whether to prevent the browser's default.
 */
export class ComputerKeyboard {
  octaveShift = 0;
  /** Key code -> the note it started. */
  held = new Map();

  /**
   * `standalone`: every key is kept from the browser; in a plug-in only the note keys, and only
   * while the scene shown holds a computer-keyboard block (`sceneHasKeyboard`).
   */
  keyDown(event, { standalone = false, sceneHasKeyboard = false } = {}) {
    if (event.metaKey || event.ctrlKey || event.inTextField) return { commands: [], preventDefault: false };
    const preventDefault = standalone || (sceneHasKeyboard && event.code in keyboardNotes);
    if (event.repeat) return { commands: [], preventDefault };
    if (octaveUpKeys.has(event.code) || octaveDownKeys.has(event.code)) {
      const step = octaveUpKeys.has(event.code) ? 1 : -1;
      this.octaveShift = Math.min(highestOctaveShift, Math.max(lowestOctaveShift, this.octaveShift + step));
      return { commands: [], preventDefault };
    }
    if (!(event.code in keyboardNotes) || this.held.has(event.code)) return { commands: [], preventDefault };
    const note = keyboardNotes[event.code] + 12 * this.octaveShift;
    this.held.set(event.code, note);
    return { commands: [noteCommand(4, note)], preventDefault };
  }

  keyUp(event, { standalone = false, sceneHasKeyboard = false } = {}) {
    const preventDefault = !event.inTextField && (standalone || (sceneHasKeyboard && event.code in keyboardNotes));
    const note = this.held.get(event.code);
    if (note === undefined) return { commands: [], preventDefault };
    this.held.delete(event.code);
    return { commands: [noteCommand(5, note)], preventDefault };
  }

  /** NoteOff for every held note (focus lost, document hidden, `vm_keysLost`). */
  releaseAll() {
    const commands = [...this.held.values()].map((note) => noteCommand(5, note));
    this.held.clear();
    return commands;
  }
}

/** Id 0 addresses every computer-keyboard block. */
const noteCommand = (type, note) => ({ type, id: 0, blockType: computerKeyboardType, param: note, value: 1 });
