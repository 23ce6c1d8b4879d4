/*
 * Reads the diagnostic environment variables and records how a page start or a support-form run
 * went. A page start either writes its payload to the diagnostics file or, with the smoke hook on,
 * hands a script to the browser. That script opens the page's settings panel, submits the feedback
 * form and polls the status text, then emits an event whose payload comes back through
 * recordSupportSmokeResult. Nothing is cached, so each step looks at the environment again.
 */
#include "Diagnostics.h"

namespace veskmurl::plugin {
namespace {

// Installed once per page load (the guard lives on the page's window), so a page that reports
// ready again after each patch load sends one report, not one more per load.
// `smokeSite` (set in front of it) is null or the address the support report goes to instead.
constexpr const char* kSupportSmokeScript = R"js((function () {
  if (window.__vm_supportSmokeInstalled) return;
  window.__vm_supportSmokeInstalled = true;
  var reportId = "";
  var pageFetch = window.fetch;
  window.fetch = function (input) {
    var address = typeof input === "string" ? input : (input && input.url) || String(input);
    var args = Array.prototype.slice.call(arguments);
    if (smokeSite && typeof input === "string" && /\/api\/support$/.test(new URL(input, location.href).pathname)) {
      address = smokeSite + "api/support";
      args[0] = address;
    }
    return pageFetch.apply(window, args).then(function (response) {
      if (address.indexOf("/api/support") >= 0 && response.ok) {
        response.clone().json().then(function (body) {
          if (body && body.id !== undefined && body.id !== null) reportId = String(body.id);
        }, function () {});
      }
      return response;
    });
  };
  function report(success, status) {
    window.__JUCE__.backend.emitEvent("vm_supportSmoke", { success: success, status: status, id: reportId });
  }
  function start() {
    var probe = window.__vm_probe;
    var panel = probe && probe.scene && probe.scene.SettingsPanel;
    if (!panel || !panel.MenuItems || panel.MenuItems.length < 2) { setTimeout(start, 50); return; }
    panel._OpenTab = 1;
    panel.OpenPanel();
    var message = document.getElementById("feedback-message");
    if (message) message.value = "CHG-0036 native plugin support smoke test";
    var form = document.getElementById("feedback-panel");
    if (form && form.requestSubmit) form.requestSubmit();
    var readings = 0;
    var timer = setInterval(function () {
      readings++;
      var element = document.getElementById("feedback-status");
      var status = element ? element.textContent : "";
      var success = status === "Message sent";
      if (success || readings >= 120) {
        clearInterval(timer);
        report(success, status);
      }
    }, 100);
  }
  start();
})();)js";

bool isLoopbackHttpSite(const juce::String& site)
{
    const auto prefix = juce::String("http://127.0.0.1:");
    if (!site.startsWith(prefix) || !site.endsWith("/"))
        return false;
    const auto port = site.substring(prefix.length(), site.length() - 1);
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly("0123456789") && port.getIntValue() >= 1
           && port.getIntValue() <= 65535;
}

bool isHttpsSite(const juce::String& site)
{
    const auto prefix = juce::String("https://");
    if (!site.startsWith(prefix) || !site.endsWith("/") || site.length() <= prefix.length() + 1 || site.length() > 2048)
        return false;
    for (const auto c : site)
        if (c <= ' ' || c == 0x7f || c == '"' || c == '\\' || c == '<' || c == '>')
            return false;
    return true;
}

} // namespace

juce::String environmentValue(const char* name)
{
    return juce::SystemStats::getEnvironmentVariable(name, {});
}

juce::File diagnosticsFile()
{
    const auto path = environmentValue("VESKMURL_DIAG_FILE");
    if (path.isEmpty())
        return {};
    // getChildFile returns an absolute path as it is and resolves a relative one against the
    // working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

bool isSupportSmokeHookOn()
{
    return environmentValue("VESKMURL_SUPPORT_SMOKE") == "1";
}

void writeDiagnosticsLine(const juce::var& payload)
{
    const auto file = diagnosticsFile();
    if (file == juce::File())
        return;
    // Through a temporary file beside it: a reader never sees half a line. No line end after it.
    file.replaceWithText(juce::JSON::toString(payload, true, 15), false, false, nullptr);
}

void recordPageStart(const juce::var& readyPayload, const std::function<void(const juce::String& script)>& runScript)
{
    // With the hook on, the ready payload is dropped even when runScript is empty, so the file
    // keeps its old content until the smoke result arrives.
    if (isSupportSmokeHookOn())
    {
        if (runScript)
            runScript(supportSmokeScript());
        return;
    }
    writeDiagnosticsLine(readyPayload);
}

void recordSupportSmokeResult(const juce::var& payload)
{
    if (isSupportSmokeHookOn())
        writeDiagnosticsLine(payload);
}

juce::String supportSmokeSite()
{
    const auto site = environmentValue("VESKMURL_SUPPORT_SMOKE_SITE");
    return isLoopbackHttpSite(site) || isHttpsSite(site) ? site : juce::String();
}

juce::String supportSmokeScript()
{
    const auto site = supportSmokeSite();
    const auto literal = site.isEmpty() ? juce::String("null") : juce::JSON::toString(juce::var(site));
    return "var smokeSite = " + literal + ";\n" + kSupportSmokeScript;
}

} // namespace veskmurl::plugin
