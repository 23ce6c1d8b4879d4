// The fake site for the standalone's support smoke test: answers POST /api/support with a report
// id, prints its base address as the first line, writes each received report to the file named by
// argv[2] (one JSON line each) and closes by itself after argv[3] seconds.
import { appendFileSync } from 'node:fs';
import { startFakeSite } from '../../web/test/site/fakeSite.mjs';

const [reportsFile, lifetimeSeconds] = [process.argv[2], Number(process.argv[3] ?? 80)];
const reportId = '0123abcd-0000-4000-8000-00000000abcd';
const site = await startFakeSite();
site.route('POST /api/support', (request) => {
  appendFileSync(reportsFile, `${JSON.stringify(request.body)}\n`);
  return { body: { id: reportId } };
});
console.log(site.base);
setTimeout(() => site.close().then(() => process.exit(0)), lifetimeSeconds * 1000).unref();
setTimeout(() => process.exit(0), (lifetimeSeconds + 2) * 1000);
