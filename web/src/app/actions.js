// The page's one registry of named actions: keyboard shortcuts, header buttons, panels and the
// bridge run the same action by its name, so a shortcut and a button can never drift apart. Each
// part of the page registers the actions it owns; the scene's own are below.

export class ActionRegistry {
  constructor() { this.actions = new Map(); }

  register(name, run) {
    if (this.actions.has(name)) throw new Error(`VeskMurl: the action ${name} is registered twice`);
    this.actions.set(name, run);
  }

  has(name) { return this.actions.has(name); }

  // Runs an action; an unknown name does nothing and reports undefined.
  run(name, ...args) {
    const action = this.actions.get(name);
    if (!action) {
      console.warn(`VeskMurl: no action ${name}`);
      return undefined;
    }
    return action(...args);
  }
}

// Duplicates land two cells right and two down.
export const duplicateOffset = 2;

/*
 * The scene's actions. `page` offers: scene (the scene model), select(ids) (selection in the
 * model, the renderer and MainScene), mainScene (its OptionsPanel), and optionally
 * sceneSelectedBlock() (the block the options panel shows, or null) and, from the labels code,
 * selectedLabelIds(), selectAllLabels() and duplicateLabels(ids, dx, dy) -> the copies' ids.
 */
export function registerSceneActions(registry, page) {
  const scene = () => page.scene;
  const closeOptions = () => page.mainScene?.OptionsPanel?.Close?.();
  const selected = () => [...scene().selection].filter((id) => scene().blockById(id));
  const labels = () => page.selectedLabelIds?.() ?? [];

  registry.register('undo', () => {
    const done = scene().undo();
    page.select([]);
    return done;
  });
  registry.register('redo', () => {
    const done = scene().redo();
    page.select([]);
    return done;
  });
  registry.register('clearSelection', () => page.select([]));
  registry.register('selectAll', () => {
    page.select([...scene().blocks.keys()]);
    page.selectAllLabels?.();
    closeOptions();
  });
  registry.register('duplicateSelection', () => {
    const ids = selected();
    const copies = scene().duplicate(ids, duplicateOffset, duplicateOffset);
    const labelCopies = labels().length ? page.duplicateLabels?.(labels(), duplicateOffset, duplicateOffset) ?? [] : [];
    if (copies.size > 0 || labelCopies.length > 0) scene().addBlockEntry([...copies.values()], labelCopies);
    page.select([...copies.values()]);
    return copies;
  });
  registry.register('deleteSelection', () => {
    const done = scene().deleteWithUndo(selected(), [], labels());
    page.select([]);
    closeOptions();
    return done;
  });
  registry.register('deleteSceneSelectedBlock', () => {
    const id = page.sceneSelectedBlock?.() ?? null;
    if (id === null) return false;
    const done = scene().deleteWithUndo([id]);
    page.select([]);
    closeOptions();
    return done;
  });
  registry.register('resetScene', () => page.mainScene.ResetScene());
}
