// Small helpers shared by the page specs that start from a patch: the page opened with the fake
// bridge holding that patch, the probe, and the events the page sent by name.
import { openPage, sentEvents } from './harness.mjs';

export const block = (id, type, x, y, params = {}) => ({ id, type, x, y, params });

/** The page with `patch` (a version-2 document without "version") in the fake bridge, settled. */
export async function openWithPatch(shared, patch, bridge = {}) {
  const page = await openPage(shared.browser.context, shared.server.url, { bridge: { patch: { version: 2, ...patch }, ...bridge } });
  await page.clock.runFor(300);
  return page;
}

export const probe = (page, fn, arg) => page.evaluate(fn, arg);
export const eventsNamed = async (page, name) => (await sentEvents(page)).filter((e) => e.name === name).map((e) => e.payload);
export const engineCommands = async (page) => (await eventsNamed(page, 'vm_commands')).flatMap((p) => p.commands);
