#pragma once
// Diagnostics for automated checks of a deliverable: VESKMURL_DIAG_FILE names a file that holds one
// JSON line about the page's last start, and VESKMURL_SUPPORT_SMOKE=1 makes the editor drive the
// page's feedback form once per page load and record the outcome there instead. The variables are
// read each time they are needed. Message thread.
#include <juce_core/juce_core.h>

#include <functional>

namespace veskmurl::plugin {

/// The value of an environment variable, empty when it is not set.
juce::String environmentValue(const char* name);

/// The file named by VESKMURL_DIAG_FILE, or an empty File when the variable is empty.
juce::File diagnosticsFile();

/// True only when VESKMURL_SUPPORT_SMOKE is exactly "1".
bool isSupportSmokeHookOn();

/// Replaces the diagnostics file's content with `payload` as one JSON line (no line end), when the
/// variable names a file; a file that cannot be written is ignored.
void writeDiagnosticsLine(const juce::var& payload);

/// The page-start step of `vm_ready` with the extended payload: with the smoke hook on, hands the
/// smoke script to `runScript` (the browser's evaluateJavascript) and writes nothing; otherwise
/// writes the payload as the diagnostics line.
void recordPageStart(const juce::var& readyPayload, const std::function<void(const juce::String& script)>& runScript);

/// The `vm_supportSmoke` step: writes the payload as the diagnostics line when the smoke hook is on.
void recordSupportSmokeResult(const juce::var& payload);

/// VESKMURL_SUPPORT_SMOKE_SITE when it is http://127.0.0.1:<port>/ (a test's fake site) or an https
/// address ending in "/", else empty: where the smoke script sends its report instead of the
/// page's built-in site.
juce::String supportSmokeSite();

/// The script that submits the page's feedback form once per page load and reports the outcome
/// with `vm_supportSmoke`; with a smoke site, the report goes there.
juce::String supportSmokeScript();

} // namespace veskmurl::plugin
