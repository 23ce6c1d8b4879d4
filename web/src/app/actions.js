// The page's one registry of named actions: keyboard shortcuts, buttons and the bridge run the
// same function by its name.
export class ActionRegistry {
  #actions = new Map();

  register(name, run) {
    if (this.#actions.has(name)) throw new Error(`VeskMurl: the action ${name} is registered twice`);
    this.#actions.set(name, run);
    return this;
  }

  has(name) { return this.#actions.has(name); }

  /** Runs an action; false when there is none of that name. */
  run(name, ...args) {
    const action = this.#actions.get(name);
    if (!action) return false;
    action(...args);
    return true;
  }
}
