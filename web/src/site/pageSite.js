// The site, sign-in and support parts of the page, made once at start-up.
import { DiagnosticsBuffer } from './diagnostics.js';
import { SiteClient } from './siteClient.js';
import { SupportClient, systemDescription } from './supportClient.js';
import { FeedbackForm } from './feedbackForm.js';
import { AccountPanel } from '../canvas/panels/AccountPanel.js';
import { SettingsPanel } from '../canvas/panels/SettingsPanel.js';
import { AccountHandleInput } from '../canvas/panels/accountHandleInput.js';
import { masterCommand } from '../canvas/panels/settingsModel.js';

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
  installSettings(page, win);
  page.on = { ...page.on, vm_account: (payload) => page.site.accountNotice(payload) };
}

// The settings panel with its account tab, as MainScene's SettingsPanel member.
function installSettings(page, win) {
  const sceneHost = page.mainScene.host;
  page.account = new AccountPanel({
    site: page.site,
    timers: { setTimeout: (fn, ms) => win.setTimeout(fn, ms), clearTimeout: (id) => win.clearTimeout(id), now: () => win.performance.now() },
    openUrl: (url) => page.bridge?.openUrl(url),
    closeSettings: () => page.mainScene.SettingsPanel.ClosePanel(),
    relabel: () => page.mainScene.SettingsPanel.Populate(),
    changed: () => page.redraw(),
  });
  page.accountChanged = () => page.account.accountChanged();
  page.mainScene.install('SettingsPanel', new SettingsPanel({
    ui: page.state,
    setTheme: (index) => sceneHost.setTheme(index),
    themes: () => sceneHost.themes(),
    themeIndex: () => page.themeIndex,
    setMasterDb: (db) => page.bridge?.sendCommands([masterCommand(db)]),
    usageStats: page.bridge?.usageStats ?? { get: () => false, set: () => {} },
    feedback: page.feedback,
    account: page.account,
    nameInput: new AccountHandleInput(page.textOverlays, page.account),
    openUrl: (url) => page.bridge?.openUrl(url),
    levelDb: () => page.mainScene.levelDb,
  }));
}
