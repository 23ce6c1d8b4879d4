// The handlers of the page events that reach the processor, and the listener table.
#include "BridgeEvents.h"

#include "PayloadFields.h"
#include "ResourceProvider.h"
#include "VeskMurlEditor.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"

#include "veskmurl/browser/ExternalUrl.h"

#include <veskmurl/JsonLimits.h>

#include <cmath>

namespace veskmurl::plugin {

using E = VeskMurlEditor;

// Registration order; the handler of each event is the editor method named after it.
const std::array<PageEvent, 32> PageEventTable::events { {
    { "vm_hello", &E::handleHello },
    { "vm_accountSave", &E::handleAccountSave },             // ServiceEvents.cpp
    { "vm_accountClear", &E::handleAccountClear },           // ServiceEvents.cpp
    { "vm_powerMode", &E::handlePowerMode },
    { "vm_stats", &E::handleStats },
    { "vm_analytics", &E::handleAnalytics },                 // ServiceEvents.cpp
    { "vm_get", &E::handleGet },
    { "vm_ready", &E::handleReady },
    { "vm_supportSmoke", &E::handleSupportSmoke },           // ServiceEvents.cpp
    { "vm_automation", &E::handleAutomation },
    { "vm_view", &E::handleView },
    { "vm_labels", &E::handleLabels },
    { "vm_connectionOrder", &E::handleConnectionOrder },
    { "vm_stageView", &E::handleStageView },
    { "vm_macros", &E::handleMacros },
    { "vm_commands", &E::handleCommands },
    { "vm_pickFile", &E::handlePickFile },                   // SampleEvents.cpp
    { "vm_loadUrl", &E::handleLoadUrl },                     // SampleEvents.cpp
    { "vm_samplesHello", &E::handleSamplesHello },           // SampleEvents.cpp
    { "vm_record", &E::handleRecord },                       // SampleEvents.cpp
    { "vm_sampleData", &E::handleSampleData },               // SampleEvents.cpp
    { "vm_reveal", &E::handleReveal },                       // SampleEvents.cpp
    { "vm_learnCC", &E::handleLearnCC },
    { "vm_patchList", &E::handlePatchList },                 // ServiceEvents.cpp
    { "vm_patchSave", &E::handlePatchSave },                 // ServiceEvents.cpp
    { "vm_patchRead", &E::handlePatchRead },                 // ServiceEvents.cpp
    { "vm_patchPick", &E::handlePatchPick },                 // ServiceEvents.cpp
    { "vm_patchApply", &E::handlePatchApply },
    { "vm_patchDelete", &E::handlePatchDelete },             // ServiceEvents.cpp
    { "vm_openUrl", &E::handleOpenUrl },
    { "vm_share", &E::handleShare },
    { "vm_dropTarget", &E::handleDropTarget },               // ServiceEvents.cpp
} };

using namespace payload;

// The patch goes out before the account data, and sendPatchToPage itself sends vm_supportSystem
// ahead of vm_patch.
void VeskMurlEditor::handleHello(const juce::var&)
{
    logMessage("page: hello");
    sendPatchToPage();
    sendAccount();
}

void VeskMurlEditor::handlePowerMode(const juce::var& p)
{
    // No answer is sent from here. The editor tick compares the processor's power mode with the
    // last one it reported and emits vm_hostState when it differs.
    processor.setPowerMode(readInt(p, "mode", 1));
}

// Logs the page's own figures beside the native send rate, so the two can be compared. Reading the
// rate also resets it: snapshotsSentPerSecond clears its counter and restarts its interval, so
// each vm_stats covers the time since the previous call. With 158 snapshots sent in 2000 ms the
// line shows 79; a rate of 78.5 is shown as 78.
void VeskMurlEditor::handleStats(const juce::var& p)
{
    // Halves to the even neighbour (the default rounding mode).
    const auto rate = static_cast<juce::int64>(std::nearbyint(snapshotsSentPerSecond()));
    // Falls back when the payload is not an object or lacks the field. The value is kept as text,
    // not converted to a number, so it passes through forLogLine before it reaches the log.
    auto fieldText = [&p](const char* name, int fallback) {
        auto* object = p.getDynamicObject();
        const auto value = object != nullptr && object->hasProperty(name) ? object->getProperty(name) : juce::var(fallback);
        return forLogLine(value.toString());
    };
    logMessage("page: " + fieldText("fps", 0) + " fps, " + fieldText("snapshots", 0) + " snapshots/s (sent "
               + juce::String(rate) + "), " + fieldText("w", 0) + "x" + fieldText("h", 0) + " @" + fieldText("dpr", 1));
}

void VeskMurlEditor::handleGet(const juce::var& p)
{
    // A payload without "keys" hands sendValues a void var.
    sendValues(p.getProperty("keys", juce::var()));
}

void VeskMurlEditor::handleReady(const juce::var& p)
{
    pageBlockCount = readInt(p, "blocks", -1);
    logMessage("page: ready, " + juce::String(pageBlockCount) + " blocks");
    juce::var extended = p;
    if (auto* object = p.getDynamicObject())
    {
        // A juce::var shares its DynamicObject by reference, so adding properties directly would
        // also change the payload the caller holds. The clone takes the additions instead.
        auto copy = object->clone();
        copy->setProperty("snapshotSeq", static_cast<juce::int64>(processor.getSnapshotSequence()));
        copy->setProperty("wasm", getResource("veskmurl.wasm").has_value());
        // The var takes its own reference, which keeps the clone alive after the local pointer
        // goes out of scope.
        extended = juce::var(copy.get());
    }
    // Runs for a payload that is not an object too; extended is then the payload as it came,
    // without the two added properties.
    finishReady(extended, readText(p, "events"));
}

void VeskMurlEditor::handleAutomation(const juce::var& p)
{
    processor.setAutomation(readInt(p, "slot", 0), readInt(p, "id", 0), readText(p, "param").toStdString());
}

void VeskMurlEditor::handleView(const juce::var& p)
{
    // The whole payload is stored as one JSON text, not a single field of it.
    processor.setView(toJson(p));
}

void VeskMurlEditor::handleLabels(const juce::var& p)
{
    // Only a list with at least one label is kept; anything else removes the labels.
    auto labels = readJson(p, "labels");
    if (labels.is_array() && !labels.empty())
        processor.setDocumentEntry("labels", std::move(labels));
    else
        processor.eraseDocumentEntry("labels");
}

void VeskMurlEditor::handleConnectionOrder(const juce::var& p)
{
    auto order = readJson(p, "order");
    // Unlike the labels, an empty array is stored here, and a value that is not an array leaves
    // the earlier order in place.
    if (order.is_array())
        processor.setDocumentEntry("connectionOrder", std::move(order));
}

void VeskMurlEditor::handleStageView(const juce::var& p)
{
    processor.setStageView(readId(p, "stage"));
}

void VeskMurlEditor::handleMacros(const juce::var& p)
{
    processor.setMacros(readJson(p, "macros"));
}

void VeskMurlEditor::handleCommands(const juce::var& p)
{
    processor.applyUiCommands(readJson(p, "commands"));
}

void VeskMurlEditor::handleLearnCC(const juce::var& p)
{
    processor.setMidiLearnSlot(readInt(p, "slot", 0));
}

void VeskMurlEditor::handlePatchApply(const juce::var& p)
{
    // The limits are checked on the raw text, before the parser sees it, so oversized or deeply
    // nested input is turned away without building a document. A missing patch field becomes "{}",
    // which parses as an empty object and goes on to applyPatch.
    const auto text = readText(p, "patch", "{}").toStdString();
    // Text that is not JSON, or beyond the limits, changes nothing and gets no answer.
    if (!jsonWithinLimits(text))
    {
        logMessage("page: patch to apply is too large or too deeply nested; ignored");
        return;
    }
    // With exceptions switched off, the parser reports bad JSON by returning a discarded value,
    // which has to be tested before the patch is used.
    auto patch = nlohmann::json::parse(text, nullptr, false);
    if (patch.is_discarded())
        return;
    // Catches what applyPatch throws for a patch that parsed but could not be applied, so the
    // exception ends in the log and does not leave the event handler.
    try
    {
        // Only the exact mode "open" passes true; a missing or different mode passes false.
        processor.applyPatch(patch, readText(p, "mode") == "open");
    }
    catch (const std::exception& e)
    {
        logMessage(juce::String("page: the patch was not applied: ") + e.what());
    }
}

void VeskMurlEditor::handleOpenUrl(const juce::var& p)
{
    const auto url = readText(p, "url");
    // Checked before the opener is chosen, so a custom urlOpener gets no address that failed the
    // check either.
    if (!browser::isSafeExternalUrl(url))
    {
        logMessage("page: not opening \"" + forLogLine(url, 64) + "\" (only https addresses are opened)");
        return;
    }
    // A urlOpener, when set, replaces the system call entirely; its false result is logged the
    // same way.
    const bool opened = urlOpener ? urlOpener(url) : browser::openExternalUrl(url);
    if (!opened)
        logMessage("page: could not open a web address");
}

void VeskMurlEditor::handleShare(const juce::var& p)
{
    // Reads the same "url" field under the same address check, so both events accept and refuse
    // the same addresses.
    handleOpenUrl(p);
}

} // namespace veskmurl::plugin
