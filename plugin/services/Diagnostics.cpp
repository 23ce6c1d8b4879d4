#include "Diagnostics.h"

namespace veskmurl::plugin {
namespace {

// Installed once per page load (the guard lives on the page's window), so a page that reports
// ready again after each patch load sends one report, not one more per load.
constexpr const char* kSupportSmokeScript = R"js((function () {
  if (window.__vm_supportSmokeInstalled) return;
  window.__vm_supportSmokeInstalled = true;
  var reportId = "";
  var pageFetch = window.fetch;
  window.fetch = function (input) {
    var address = typeof input === "string" ? input : (input && input.url) || String(input);
    return pageFetch.apply(window, arguments).then(function (response) {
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

const juce::String& supportSmokeScript()
{
    static const juce::String script(kSupportSmokeScript);
    return script;
}

} // namespace veskmurl::plugin
