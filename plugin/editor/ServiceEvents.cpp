// The page events backed by the services: the account store, the usage statistics, the patch
// folder with its dialogs, files dropped on the window, and the diagnostics file with the support
// smoke hook. The payloads come from ServiceAnswers; the rules live in plugin/services/.
#include "BridgeEvents.h"

#include "PayloadFields.h"
#include "ServiceAnswers.h"
#include "VeskMurlEditor.h"
#include "../processor/BuildVariant.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"
#include "services/AccountStore.h"
#include "services/Diagnostics.h"
#include "services/DropRouting.h"
#include "services/PatchDialogs.h"
#include "services/Telemetry.h"

namespace veskmurl::plugin {
namespace {

using namespace payload;

bool isStandalone(const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

void VeskMurlEditor::sendAccount()
{
    emit(toPage::kAccount, accountEvent(isStandalone(processor)));
}

void VeskMurlEditor::sendValues(const juce::var& keys)
{
    emit(toPage::kValues, usageValuesAnswer(keys));
}

void VeskMurlEditor::finishReady(const juce::var& extendedPayload, const juce::String& events)
{
    telemetry::dailyPing(pingPool, processor.wrapperType, kEffectBuild, events);
    recordPageStart(extendedPayload, [this](const juce::String& script) { browser.evaluateJavascript(script); });
}

void VeskMurlEditor::handleAccountSave(const juce::var& p)
{
    // A refused key leaves the stored account as it was; the page is not told.
    saveAccount(readText(p, "key"), readText(p, "handle"));
}

void VeskMurlEditor::handleAccountClear(const juce::var&)
{
    clearAccount();
}

void VeskMurlEditor::handleAnalytics(const juce::var& p)
{
    telemetry::setEnabled(readFlag(p, "on", true));
}

void VeskMurlEditor::handleSupportSmoke(const juce::var& p)
{
    recordSupportSmokeResult(p);
}

void VeskMurlEditor::handlePatchList(const juce::var& p)
{
    emit(toPage::kPatchList, patchListAnswer(readInt(p, "req", 0)));
}

void VeskMurlEditor::handlePatchSave(const juce::var& p)
{
    const auto title = readText(p, "title");
    const int req = readInt(p, "req", 0);
    auto closed = [this, title, req](const juce::File& chosen) {
        // The document as it is when the dialog closes; the title is the request's, whatever file
        // name the user chose.
        const auto text = juce::String::fromUTF8(processor.getPatchText().c_str());
        emit(toPage::kPatchSaved, patchSavedAnswer(chosen, title, text, req));
    };
    if (patchDialog)
        patchDialog(true, title, std::move(closed));
    else
        launchPatchSaveDialog(fileChooser, title, std::move(closed));
}

void VeskMurlEditor::handlePatchRead(const juce::var& p)
{
    sendPatchFile(fileFromPagePath(readText(p, "path")), "open", readInt(p, "req", 0));
}

void VeskMurlEditor::handlePatchPick(const juce::var&)
{
    auto chosen = [this](const juce::File& file) {
        if (!file.existsAsFile())
            return; // cancelled: nothing is sent
        patchReadGrants.grant(file);
        sendPatchFile(file, "choose", -1);
    };
    if (patchDialog)
        patchDialog(false, {}, std::move(chosen));
    else
        launchPatchOpenDialog(fileChooser, std::move(chosen));
}

void VeskMurlEditor::handlePatchDelete(const juce::var& p)
{
    emit(toPage::kPatchDeleted, patchDeletedAnswer(readText(p, "path"), readInt(p, "req", 0), systemTrash()));
}

void VeskMurlEditor::sendPatchFile(const juce::File& file, const juce::String& mode, int req)
{
    if (auto event = patchFileEvent(file, mode, req, patchReadGrants))
        emit(toPage::kPatchFile, *event);
}

bool VeskMurlEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return isInterestedInDroppedFiles(files);
}

void VeskMurlEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    const auto decision = routeDroppedFiles(files, dropToken, pendingDropFile);
    if (decision.kind == DropDecision::Kind::openPatch)
    {
        patchReadGrants.grant(decision.patchFile);
        sendPatchFile(decision.patchFile, "choose", -1);
    }
    else if (decision.kind == DropDecision::Kind::askForTarget)
    {
        auto* at = new juce::DynamicObject();
        at->setProperty("x", x);
        at->setProperty("y", y);
        at->setProperty("token", decision.token);
        emit(toPage::kDropAt, juce::var(at));
    }
}

void VeskMurlEditor::handleDropTarget(const juce::var& p)
{
    const auto file = takeDroppedFile(readInt(p, "token", -1), dropToken, pendingDropFile);
    if (file == juce::File())
        return; // an answer to an earlier drop, or nothing waits
    const auto id = readId(p, "id");
    const auto stage = readId(p, "stage");
    if (dropLoader)
        dropLoader(id, file, stage);
    else
        processor.loadFileIntoBlock(id, file, stage);
}

} // namespace veskmurl::plugin
