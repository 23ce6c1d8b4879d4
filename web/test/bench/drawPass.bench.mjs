// Benchmark, run by hand on the built page (web/dist, or VESKMURL_PAGE_DIR): the stage draw pass
// for a busy world (busyWorld.js) in Chromium, reported against the 60 Hz frame budget.
//   node web/test/bench/drawPass.bench.mjs [frames=300] [width=1280] [height=800] [ratio=1]
// The same world in the embedded browser: tests/browser page_draw_bench (under xvfb-run).
import fs from 'node:fs';
import { chromium } from 'playwright-core';
import { chromiumPath, openPage, servePage } from '../browser/harness.mjs';

const [frames = 300, width = 1280, height = 800, ratio = 1] = process.argv.slice(2).map(Number);
const script = fs.readFileSync(new URL('./busyWorld.js', import.meta.url), 'utf8').replace('= FRAMES;', `= ${frames};`);
const server = await servePage();
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--headless', '--disable-gpu'] });
const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
const page = await openPage(context, server.url, { clock: false });
const result = JSON.parse(await page.evaluate(script));
const budget = 1000 / 60;
console.log(`draw pass: 100 blocks, 99 connections, 12 beams, 4000 particles; ${width}x${height} at ratio ${ratio}, ${frames} frames, Chromium (software)`);
console.log(`  mean ${result.mean.toFixed(2)} ms, median ${result.median.toFixed(2)} ms, p95 ${result.p95.toFixed(2)} ms`);
console.log(`  ${((result.mean / budget) * 100).toFixed(1)} % of a 60 Hz frame: the draw pass alone sustains about ${(1000 / result.mean).toFixed(0)} frames/s`);
await browser.close();
await server.close();
