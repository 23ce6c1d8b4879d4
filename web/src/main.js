// Entry module of the page.
import { loadPageFonts } from './fonts.js';

const stage = document.getElementById('stage');
if (!stage) throw new Error('VeskMurl: the page has no #stage element');
const start = document.getElementById('start');
if (!start) throw new Error('VeskMurl: the page has no #start overlay');

// Inside the deliverables the native side installs the bridge object; there is no start overlay.
if (window.__JUCE__?.backend) start.remove();

await loadPageFonts();
