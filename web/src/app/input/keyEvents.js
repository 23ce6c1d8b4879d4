// The window's key listeners: the page's shortcuts (through the action registry) and the
// computer-keyboard block's notes, with every held note released when the keys may be lost
// (the window loses focus, the document is hidden, the native side says so).
import { findShortcut } from './keyboardShortcuts.js';

const textFieldTags = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

export function inTextField(doc) {
  const el = doc.activeElement;
  return !!el && (textFieldTags.has(el.tagName) || !!el.isContentEditable);
}

/*
 * keyboard: a ComputerKeyboard; actions: the ActionRegistry; context() -> the shortcut context
 * (standalone, placing, stageOpen, ...); sceneHasKeyboard() -> whether the scene shown holds a
 * computer-keyboard block; sendDirect(commands). Returns {releaseAll, detach}.
 */
export function attachKeyEvents({ win, doc, keyboard, actions, context, sceneHasKeyboard, sendDirect }) {
  const keyFields = (event) => ({
    code: event.code, repeat: event.repeat, ctrlKey: event.ctrlKey, metaKey: event.metaKey, inTextField: inTextField(doc),
  });
  const down = (event) => {
    const ctx = { ...context(), inTextField: inTextField(doc) };
    const shortcut = findShortcut(event, ctx);
    if (shortcut) {
      event.preventDefault();
      if (shortcut.run) actions.run(shortcut.action);
      return;
    }
    const played = keyboard.keyDown(keyFields(event), { standalone: ctx.standalone, sceneHasKeyboard: sceneHasKeyboard() });
    if (played.preventDefault) event.preventDefault();
    sendDirect(played.commands);
  };
  const up = (event) => {
    const released = keyboard.keyUp(keyFields(event), { standalone: context().standalone, sceneHasKeyboard: sceneHasKeyboard() });
    if (released.preventDefault) event.preventDefault();
    sendDirect(released.commands);
  };
  const releaseAll = () => sendDirect(keyboard.releaseAll());
  const hidden = () => {
    if (doc.visibilityState === 'hidden') releaseAll();
  };
  win.addEventListener('keydown', down);
  win.addEventListener('keyup', up);
  win.addEventListener('blur', releaseAll);
  doc.addEventListener('visibilitychange', hidden);
  return {
    releaseAll,
    detach() {
      win.removeEventListener('keydown', down);
      win.removeEventListener('keyup', up);
      win.removeEventListener('blur', releaseAll);
      doc.removeEventListener('visibilitychange', hidden);
    },
  };
}
