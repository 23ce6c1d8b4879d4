// A fake site on loopback for the site client's tests. Every request is recorded; answers come
// from per-route handlers the test sets ("METHOD path" without the query), defaulting to 404.
import http from 'node:http';

const maxBodyBytes = 1 << 20;

export async function startFakeSite() {
  const requests = [];
  const routes = new Map();
  const server = http.createServer((req, res) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > maxBodyBytes) req.destroy();
      else chunks.push(chunk);
    });
    req.on('end', async () => {
      // The page runs on another origin (its own scheme, or the test's page server).
      res.setHeader('access-control-allow-origin', '*');
      res.setHeader('access-control-allow-headers', 'authorization, content-type');
      res.setHeader('access-control-allow-methods', 'GET, POST, PUT, DELETE');
      if (req.method === 'OPTIONS') return res.writeHead(204).end();
      const url = new URL(req.url, 'http://127.0.0.1');
      const text = Buffer.concat(chunks).toString('utf8');
      let body;
      try {
        body = text ? JSON.parse(text) : undefined;
      } catch {
        body = text;
      }
      const request = { method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers, body, bytes: size };
      requests.push(request);
      const route = routes.get(`${req.method} ${url.pathname}`);
      // A handler may answer later (a promise), so tests can hold an answer back.
      const answer = route ? await route(request) : { status: 404, body: { error: 'not here' } };
      if (answer === 'drop') return req.socket.destroy();
      const type = answer.type ?? 'application/json';
      // Nothing is kept by the browser's cache: one test's 410 must not answer the next test.
      res.writeHead(answer.status ?? 200, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
    });
  });
  server.keepAliveTimeout = 100;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    requests,
    // route('POST /api/patches', (request) => ({status, body}), 'drop' or a promise of either); a
    // non-function is a fixed answer.
    route(key, answer) { routes.set(key, typeof answer === 'function' ? answer : () => answer); },
    find(method, path) { return requests.filter((r) => r.method === method && r.path === `/api/${path}`); },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A window with the site override and an in-memory storage.
export function fakeWindow(base) {
  const items = new Map();
  return {
    __vm_pluginSite: base,
    localStorage: {
      getItem: (k) => (items.has(k) ? items.get(k) : null),
      setItem: (k, v) => items.set(k, String(v)),
      removeItem: (k) => items.delete(k),
    },
    items,
  };
}

// A clock whose timeouts run only when the test says so; `delays` records every delay asked for.
export function manualTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map();
  return {
    delays: [],
    now: () => now,
    setTimeout(fn, ms) {
      this.delays.push(ms);
      pending.set(next, { fn, at: now + ms });
      return next++;
    },
    clearTimeout(id) { pending.delete(id); },
    get waiting() { return pending.size; },
    // Moves the clock to the earliest timeout and runs it; resolves after its work settles.
    async fire() {
      const [id, entry] = [...pending.entries()].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
      if (!entry) return false;
      pending.delete(id);
      now = entry.at;
      await entry.fn();
      return true;
    },
    advance(ms) { now += ms; },
  };
}

// Patches, the gallery and likes kept by the fake site: installs the routes of saving, opening,
// deleting, listing the account's patches, browsing ("pageSize" per page, "q" matched against the
// title or "@" + author) and liking. Answers `store` with `patches` (id -> {title, by, patch,
// published, likes, liked, views, remixes, editToken, updated}), add(id, fields), and the
// store's own answers gallery(request) and like(id, request) for tests that wrap those routes.
export function installPatchStore(site, { user = 'ann', pageSize = 20 } = {}) {
  const patches = new Map();
  let made = 0;
  const saved = (id, p) => ({ body: { id, rev: p.rev, editToken: p.editToken, gallery: { published: p.published } } });
  const patchRoutes = {
    GET: (id, p) => ({ body: { patch: p.patch, title: p.title, by: p.by, mine: p.by === user, published: p.published, liked: p.liked, likes: p.likes, views: p.views, rev: p.rev } }),
    PUT: (id, p, r) => {
      if (r.headers.authorization !== `Bearer ${p.editToken}`) return { status: 403, body: { error: 'not yours' } };
      Object.assign(p, { title: r.body.title, patch: r.body.patch, rev: p.rev + 1 });
      return saved(id, p);
    },
    DELETE: (id) => {
      patches.delete(id);
      return { status: 204, body: '' };
    },
    like: (id, p, r) => {
      const on = r.body?.on === true;
      if (p.liked !== on) p.likes = Math.max(0, p.likes + (on ? 1 : -1));
      p.liked = on;
      return { body: { liked: p.liked, likes: p.likes } };
    },
  };
  const known = (id, handler) => (r) => {
    const p = patches.get(id);
    return p ? handler(id, p, r) : { status: 404, body: { error: 'no such patch' } };
  };
  const store = {
    patches,
    add(id, fields) {
      patches.set(id, { title: id, by: 'bob', patch: { format: 'veskmurl.patch', version: 2, blocks: [] }, published: true, likes: 0, liked: false, views: 0, remixes: 0, rev: 1, editToken: '', updated: 0, ...fields });
      for (const method of ['GET', 'PUT', 'DELETE']) site.route(`${method} /api/patches/${id}`, known(id, patchRoutes[method]));
      site.route(`POST /api/gallery/${id}/like`, (r) => store.like(id, r));
      return patches.get(id);
    },
    like: (id, r) => known(id, patchRoutes.like)(r),
    gallery: (r) => {
      const q = (r.query.get('q') ?? '').toLowerCase();
      const page = Math.max(1, Number(r.query.get('page')) || 1);
      const listed = [...patches].filter(([, p]) => p.published && (!q || p.title.toLowerCase().includes(q) || `@${p.by}` === q));
      const items = listed.slice((page - 1) * pageSize, page * pageSize)
        .map(([id, p]) => ({ id, title: p.title, by: p.by, likes: p.likes, liked: p.liked, views: p.views, remixes: p.remixes }));
      return { body: { items, more: page * pageSize < listed.length } };
    },
  };
  site.route('GET /api/config', { body: { saving: true } });
  site.route('GET /api/me/patches', () => ({
    body: { patches: [...patches].filter(([, p]) => p.by === user).map(([id, p]) => ({ id, title: p.title, updated: p.updated })) },
  }));
  site.route('POST /api/patches', (r) => {
    made += 1;
    const id = `s${String(made).padStart(9, '0')}`;
    const p = store.add(id, { title: r.body.title, by: user, patch: r.body.patch, parent: r.body.parent, published: r.body.gallery === true, editToken: `edit-${id}`, updated: Date.UTC(2026, 11, 26) });
    return saved(id, p);
  });
  site.route('GET /api/gallery', (r) => store.gallery(r));
  return store;
}
