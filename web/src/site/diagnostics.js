// The diagnostics buffer: recent page errors, unhandled rejections and console errors, cleaned,
// kept for support reports.
import { cleanText, nonTextDiagnostic } from './cleaning.js';

export const maxDiagnostics = 100;
export const diagnosticWindowMs = 900000;

const describe = (value) => (value instanceof Error ? value.message : typeof value === 'string' ? value : nonTextDiagnostic);

export class DiagnosticsBuffer {
  constructor({ now = () => Date.now(), homes = [] } = {}) {
    this.now = now;
    this.homes = homes;
    this.events = [];
  }

  record(kind, message) {
    this.events.push({ at: this.now(), kind, message: cleanText(message, { homes: this.homes }) });
    if (this.events.length > maxDiagnostics) this.events.splice(0, this.events.length - maxDiagnostics);
  }

  // The events of the last 15 minutes, at most the last 100.
  recent() {
    const from = this.now() - diagnosticWindowMs;
    return this.events.filter((e) => e.at >= from).map((e) => ({ ...e }));
  }

  // Records the window's error events, unhandled rejections and console.error calls; the console
  // still prints everything.
  install(win = globalThis.window, consoleObject = globalThis.console) {
    win?.addEventListener?.('error', (event) => this.record('error', describe(typeof event?.message === 'string' ? event.message : event?.error)));
    win?.addEventListener?.('unhandledrejection', (event) => this.record('unhandledrejection', describe(event?.reason)));
    const original = consoleObject.error.bind(consoleObject);
    consoleObject.error = (...args) => {
      this.record('console', args.map(describe).join(' '));
      original(...args);
    };
  }
}
