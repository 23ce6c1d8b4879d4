// The site, sign-in and support parts of the page, made once at start-up.
import { DiagnosticsBuffer } from './diagnostics.js';
import { SiteClient } from './siteClient.js';
import { SupportClient, systemDescription } from './supportClient.js';
import { FeedbackForm } from './feedbackForm.js';

// Installed first, so errors of the later start-up steps are recorded too.
export function installDiagnostics(win) {
  const diagnostics = new DiagnosticsBuffer();
  diagnostics.install(win, win.console ?? console);
  return diagnostics;
}

/**
 * page: the page object of start-up (bridge, scene, mainScene, state, on, diagnostics).
 * Adds page.site, page.support and page.feedback, and takes vm_account.
 */
export function installSite(page, win, doc) {
  const emit = (name, payload) => page.bridge?.emit(name, payload);
  page.site = new SiteClient({
    win,
    emit,
    changed: () => {
      page.accountChanged?.();
      page.redraw();
    },
  });
  page.support = new SupportClient({
    document: () => page.scene.exportDocument(),
    diagnostics: page.diagnostics,
    system: () => systemDescription({ win, nav: win.navigator, surface: page.state.IsPlugin ? 'plugin' : 'web', native: page.bridge?.supportSystem ?? {} }),
  });
  page.feedback = new FeedbackForm(doc, {
    support: page.support,
    notify: (text) => page.mainScene.message(text),
    target: () => page.reportTarget?.() ?? null,
    signedIn: () => page.site.signedIn,
    signIn: () => page.mainScene.SettingsPanel.openAccount?.(),
    reportPatch: (id, reason) => page.site.reportPatch(id, reason),
    changed: () => page.redraw(),
  });
  page.on = { ...page.on, vm_account: (payload) => page.site.accountNotice(payload) };
}
