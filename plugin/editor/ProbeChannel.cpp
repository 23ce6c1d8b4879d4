/*
 * Carries expressions from request files into the page and their answers back to files, driven by
 * one timer. Each tick first gives new requests a slot number and starts them, then asks the page
 * for finished answers. The pending map links a slot to its request name until the answer is
 * written. Evaluation is asynchronous, so the collecting flag keeps a second collect script from
 * going out while one is awaited.
 */
#include "ProbeChannel.h"

#include "services/Diagnostics.h"
#include "veskmurl/JsonLimits.h"

namespace veskmurl::plugin {
namespace {

constexpr int kPollMs = 40;
// A probe expression is a line or a small function, never a document.
constexpr juce::int64 kMaxRequestBytes = 1 << 20;

// Evaluated at global scope; a promise is awaited. `undefined` answers as null.
constexpr const char* kStartScript = R"js((function () {
  var answers = window.__vm_probeAnswers || (window.__vm_probeAnswers = {});
  function keep(text) { answers[slot] = text; }
  function fail(e) { keep(JSON.stringify({ error: String(e && e.message !== undefined ? e.message : e) })); }
  try {
    Promise.resolve((0, eval)(expression)).then(function (v) {
      try { keep(JSON.stringify({ value: v === undefined ? null : v })); } catch (e) { fail(e); }
    }, fail);
  } catch (e) { fail(e); }
  return true;
})())js";

// Answers are deleted as they are taken, so each is handed over once; expressions still running
// have no entry yet and are left for a later round.
constexpr const char* kCollectScript = R"js((function () {
  var answers = window.__vm_probeAnswers || {};
  var done = {};
  for (var slot in answers) { done[slot] = answers[slot]; delete answers[slot]; }
  return JSON.stringify(done);
})())js";

} // namespace

ProbeChannel::ProbeChannel(veskmurl::browser::WebBrowserComponent& owner, juce::File probeFolder)
    : browser(owner), folder(std::move(probeFolder))
{
    startTimer(kPollMs);
}

// A collect callback may still arrive after destruction. It holds its own share of the flag and
// checks it before touching any member.
ProbeChannel::~ProbeChannel()
{
    *alive = false;
    stopTimer();
}

std::unique_ptr<ProbeChannel> ProbeChannel::fromEnvironment(veskmurl::browser::WebBrowserComponent& browser)
{
    const auto path = environmentValue("VESKMURL_PROBE_DIR");
    // The absolute path test comes first because juce::File expects a full path.
    if (path.isEmpty() || !juce::File::isAbsolutePath(path) || !juce::File(path).isDirectory())
        return nullptr;
    return std::make_unique<ProbeChannel>(browser, juce::File(path));
}

juce::String ProbeChannel::startScript(const juce::String& expression, int slot)
{
    // JSON quoting turns the expression into a JavaScript string literal, so quotes and line
    // breaks in it cannot end the script early. Slot 3 with 1+1 begins: var slot = 3, expression =
    // "1+1";
    return "var slot = " + juce::String(slot) + ", expression = " + juce::JSON::toString(juce::var(expression)) + ";\n"
           + kStartScript;
}

juce::String ProbeChannel::collectScript()
{
    return kCollectScript;
}

void ProbeChannel::timerCallback()
{
    // Requests wait for a page; a page that reloads loses the answers it had not given yet.
    if (!browser.isPageLoaded())
        return;
    startRequests();
    collectAnswers();
}

void ProbeChannel::startRequests()
{
    auto requests = folder.findChildFiles(juce::File::findFiles, false, "*.js");
    // The folder listing has no promised order; sorting starts the requests by name.
    requests.sort();
    for (const auto& request : requests)
    {
        const auto name = request.getFileNameWithoutExtension();
        // The size is checked before loading, so an oversized file is never read into memory;
        // exactly 1048576 bytes still passes.
        const bool tooLarge = request.getSize() > kMaxRequestBytes;
        const auto expression = tooLarge ? juce::String() : request.loadFileAsString();
        // Removed before evaluation, so the next tick does not start the same request again.
        request.deleteFile();
        if (tooLarge)
        {
            writeAnswer(name, R"({"error":"the expression is larger than 1 MiB"})");
            continue;
        }
        const int slot = nextSlot++;
        pending[slot] = name;
        browser.evaluateJavascript(startScript(expression, slot));
    }
}

void ProbeChannel::collectAnswers()
{
    if (pending.empty() || collecting)
        return;
    collecting = true;
    browser.evaluateJavascript(collectScript(), [this, token = alive](veskmurl::browser::WebBrowserComponent::EvaluationResult r) {
        if (!*token)
            return;
        // Cleared before the result is checked, so a failed or unusable result does not stop later
        // rounds.
        collecting = false;
        const auto* result = r.getResult();
        if (result == nullptr || !result->isString() || !jsonWithinLimits(result->toString().toStdString()))
            return;
        const auto done = juce::JSON::parse(result->toString());
        auto* answers = done.getDynamicObject();
        if (answers == nullptr)
            return;
        // Each answer is itself JSON text inside a string and is written out unparsed. If request
        // "a" has slot 0 and evaluates 1+1, the page returns {"0":"{\"value\":2}"} and a.json
        // receives {"value":2}.
        for (const auto& [slotName, answer] : answers->getProperties())
        {
            const auto found = pending.find(slotName.toString().getIntValue());
            if (found == pending.end())
                continue;
            writeAnswer(found->second, answer.toString());
            pending.erase(found);
        }
    });
}

void ProbeChannel::writeAnswer(const juce::String& name, const juce::String& json) const
{
    // Through a temporary file beside it, so a test never reads half an answer.
    folder.getChildFile(name + ".json").replaceWithText(json, false, false, nullptr);
}

} // namespace veskmurl::plugin
