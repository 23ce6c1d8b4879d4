// The fake site for the standalone's account test: device sign-in, the account, site saves and
// the share links formed on its own address. It prints its base address as the first line,
// writes every request it receives to the file named by argv[2] (one JSON line each: method, path,
// the query, whether and with which key it was authorised) and closes by itself after argv[3]
// seconds. The test plays the user on the website with two requests of its own:
//   POST /test/approve   approves the device code shown last
//   GET  /test/state     {approvals, patches: [{id, title, parent, by}]}
import { appendFileSync } from 'node:fs';
import { startFakeSite } from '../../web/test/site/fakeSite.mjs';

const [requestsFile, lifetimeSeconds] = [process.argv[2], Number(process.argv[3] ?? 120)];
const key = 'vmk_standaloneAccountKey0123456789';
const handle = 'ann';
const device = { deviceCode: 'device-code-1', userCode: 'WXYZ-1234', verifyUrl: 'https://veskmurl.test/device?code=WXYZ-1234', verifyAt: 'https://veskmurl.test/device', expiresIn: 300, interval: 1 };
const patches = new Map();
let approved = false;
let approvals = 0;

const site = await startFakeSite();
const bearerKey = (request) => /^Bearer (.+)$/.exec(request.headers.authorization ?? '')?.[1] ?? null;
const signedIn = (request) => bearerKey(request) === key;
const logged = (answer) => (request) => {
  const given = bearerKey(request);
  appendFileSync(requestsFile, `${JSON.stringify({ method: request.method, path: request.path, query: Object.fromEntries(request.query), authorised: given !== null, withAccountKey: given === key })}\n`);
  return answer(request);
};
const route = (name, answer) => site.route(name, logged(answer));

route('GET /api/config', () => ({ body: { saving: true } }));
route('POST /api/device/start', (r) => (r.body?.name ? { body: device } : { status: 400, body: { error: 'name missing' } }));
route('POST /api/device/poll', (r) => {
  if (r.body?.deviceCode !== device.deviceCode) return { status: 400, body: { error: 'unknown code' } };
  return { body: approved ? { status: 'approved', key, user: { handle } } : { status: 'pending' } };
});
route('GET /api/me', (r) => {
  if (!bearerKey(r)) return { body: { user: null } };
  if (!signedIn(r)) return { status: 401, body: { error: 'signed out' } };
  return { body: { user: { handle, stats: { patches: patches.size, opens: 12345, playMs: 5400000, favourites: [{ type: 'source.tone' }, { type: 'power.power' }], mostRemixed: { n: 3, title: 'Night Rain' } }, passkeys: 1 } } };
});
route('GET /api/me/patches', (r) => (signedIn(r)
  ? { body: { patches: [...patches.values()].map((p) => ({ id: p.id, title: p.title, updated: 1 })) } }
  : { status: 401, body: { error: 'signed out' } }));
route('POST /api/patches', (r) => {
  if (typeof r.body?.patch !== 'object' || typeof r.body?.title !== 'string') return { status: 400, body: { error: 'patch missing' } };
  const id = `A${String(patches.size + 1).padStart(9, '0')}`;
  const saved = { id, title: r.body.title, patch: r.body.patch, parent: r.body.parent ?? null, by: signedIn(r) ? handle : null };
  patches.set(id, saved);
  site.route(`GET /api/patches/${id}`, logged((g) => ({ body: { patch: saved.patch, title: saved.title, by: saved.by, mine: signedIn(g) && saved.by === handle, rev: 1 } })));
  return { body: { id, rev: 1, url: `${site.base}?c=${id}`, parent: saved.parent, gallery: false, editToken: `edit-${id}` } };
});
// A share link: the site's own address with the patch id in "c".
route('GET /', (r) => {
  const saved = patches.get(r.query.get('c'));
  return saved ? { type: 'text/html', body: `<title>${saved.title}</title>` } : { status: 404, type: 'text/html', body: 'no such patch' };
});
site.route('POST /test/approve', () => {
  approved = true;
  approvals += 1;
  return { body: { approved } };
});
site.route('GET /test/state', () => ({ body: { approvals, patches: [...patches.values()].map(({ id, title, parent, by }) => ({ id, title, parent, by })) } }));

console.log(site.base);
setTimeout(() => site.close().then(() => process.exit(0)), lifetimeSeconds * 1000).unref();
setTimeout(() => process.exit(0), (lifetimeSeconds + 2) * 1000);
