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
    req.on('end', () => {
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
      const answer = route ? route(request) : { status: 404, body: { error: 'not here' } };
      if (answer === 'drop') return req.socket.destroy();
      const type = answer.type ?? 'application/json';
      res.writeHead(answer.status ?? 200, { 'content-type': type });
      res.end(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
    });
  });
  server.keepAliveTimeout = 100;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    requests,
    // route('POST /api/patches', (request) => ({status, body}) or 'drop'); a non-function is a fixed answer.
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
