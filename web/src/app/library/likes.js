// Liking gallery patches. The mark changes at once; one request per patch is on its way at a
// time, and it is sent again while the wanted state changed meanwhile. The answer of the last
// request sets what is shown; a failure reads the patch again and shows its state.

const count = (value) => (Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

/**
 * host:
 *   site            like(id, on) -> {liked, likes}; openPatch(id) -> {liked, likes} or {missing}
 *   show(id, state) shows {liked, likes} wherever patch id is drawn
 */
export class LikeQueue {
  constructor(host) {
    this.host = host;
    this.entries = new Map(); // id -> {wanted, before}
  }

  /** Toggles the like of patch `id` shown as `state` ({liked, likes}); answers the state shown now. */
  toggle(id, state) {
    const wanted = !state.liked;
    const shown = { liked: wanted, likes: Math.max(0, count(state.likes) + (wanted ? 1 : -1)) };
    this.host.show(id, shown);
    const entry = this.entries.get(id);
    if (entry) entry.wanted = wanted;
    else {
      this.entries.set(id, { wanted, before: { liked: !!state.liked, likes: count(state.likes) } });
      this.send(id);
    }
    return shown;
  }

  inFlight(id) { return this.entries.has(id); }

  async send(id) {
    const entry = this.entries.get(id);
    let answer = null;
    let sent;
    for (;;) {
      sent = entry.wanted;
      try {
        answer = await this.host.site.like(id, sent);
      } catch {
        answer = null;
        break;
      }
      if (entry.wanted === sent) break;
    }
    this.entries.delete(id);
    if (answer) {
      this.host.show(id, { liked: typeof answer.liked === 'boolean' ? answer.liked : sent, likes: count(answer.likes) });
      return;
    }
    const patch = await this.host.site.openPatch(id).catch(() => ({ missing: 'offline' }));
    // A new toggle made while the patch was read again has its own request and answer.
    if (this.entries.has(id)) return;
    this.host.show(id, patch.missing ? entry.before : { liked: patch.liked === true, likes: count(patch.likes) });
  }
}
