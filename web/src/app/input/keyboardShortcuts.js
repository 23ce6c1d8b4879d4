// The page's keyboard shortcuts as data: the first row whose keys and conditions match a key-down
// names the action (from the page's action registry) to run. Every matched row prevents the
// browser's default action.

/**
 * keys: `key` (event.key, letters in lower case), `mod` (ctrl or meta), `shift`, `alt` (true: must
 * be held, false: must not be, absent: either).
 * when: conditions of the context that must all hold (a leading "!" negates one). Context fields:
 * standalone, inTextField, placing, stageOpen, patchesOpen, settingsOpen, samplesOpen, selection
 * (something selected), canUndo, canRedo, sceneSelectedBlock.
 * skipWhen: conditions under which the default is still prevented but the action does not run.
 */
export const shortcuts = Object.freeze([
  { keys: [{ key: 's', mod: true, shift: false, alt: false }], when: ['standalone'],
    skipWhen: ['repeat', 'settingsOpen', 'samplesOpen'], action: 'openPatchesPanel' },
  { keys: [{ key: 'Escape' }], when: ['!inTextField', 'placing'], action: 'discardPlacing' },
  { keys: [{ key: 'Escape' }], when: ['!inTextField', 'stageOpen', '!patchesOpen', '!settingsOpen'], action: 'closeStage' },
  { keys: [{ key: 'z', mod: true, shift: false }], when: ['!inTextField', 'placingOrCanUndo'], action: 'discardPlacingOrUndo' },
  { keys: [{ key: 'z', mod: true, shift: true }, { key: 'y', mod: true, shift: false }],
    when: ['!inTextField', '!placing', 'canRedo'], action: 'redo' },
  { keys: [{ key: 'Escape' }], when: ['!inTextField', '!anyPanelOpen', 'selection'], action: 'clearSelection' },
  { keys: [{ key: 'a', mod: true, shift: false }], when: ['!inTextField', '!anyPanelOpen'], action: 'selectAll' },
  { keys: [{ key: 'd', mod: true, shift: false }], when: ['!inTextField', '!anyPanelOpen', 'selection'], action: 'duplicateSelection' },
  { keys: [{ key: 'Delete' }, { key: 'Backspace' }], when: ['!inTextField', '!anyPanelOpen', 'selection'], action: 'deleteSelection' },
  { keys: [{ key: 'Delete' }, { key: 'Backspace' }], when: ['!inTextField', 'sceneSelectedBlock'], action: 'deleteSceneSelectedBlock' },
]);

const derived = {
  placingOrCanUndo: (c) => Boolean(c.placing || c.canUndo),
  anyPanelOpen: (c) => Boolean(c.patchesOpen || c.settingsOpen || c.samplesOpen),
};

function holds(condition, context) {
  const negated = condition.startsWith('!');
  const name = negated ? condition.slice(1) : condition;
  const value = name in derived ? derived[name](context) : Boolean(context[name]);
  return negated ? !value : value;
}

function keysMatch(keys, event) {
  const key = event.key?.length === 1 ? event.key.toLowerCase() : event.key;
  const mod = Boolean(event.ctrlKey || event.metaKey);
  return key === keys.key && (keys.mod === undefined || keys.mod === mod)
    && (keys.shift === undefined || keys.shift === Boolean(event.shiftKey))
    && (keys.alt === undefined || keys.alt === Boolean(event.altKey));
}

/**
 * The shortcut a key-down triggers: {action, run} (run false: only prevent the default), or null
 * when no row matches (the key is left to the browser or the host).
 */
export function findShortcut(event, context) {
  const withRepeat = { ...context, repeat: Boolean(event.repeat) };
  for (const row of shortcuts) {
    if (!row.keys.some((k) => keysMatch(k, event))) continue;
    if (!row.when.every((c) => holds(c, withRepeat))) continue;
    return { action: row.action, run: !(row.skipWhen ?? []).some((c) => holds(c, withRepeat)) };
  }
  return null;
}
