// The page events backed by the services (account store, usage statistics, patch folder, drops,
// diagnostics). Until the services are wired in, each answers a failure the page understands and
// writes one log line; none reports success.
#include "BridgeEvents.h"

#include "PayloadFields.h"
#include "VeskMurlEditor.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {
namespace {

using namespace payload;

void logUnavailable(const char* what)
{
    logMessage(juce::String("page: ") + what + " is not available in this build");
}

juce::var answer(std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty(name, value);
    return juce::var(object);
}

} // namespace

void VeskMurlEditor::sendAccount()
{
    // No stored account: the page shows the signed-out state.
    logUnavailable("the account store");
    emit(toPage::kAccount, answer({ { "name", juce::String("VeskMurl on Linux") }, { "browser", true } }));
}

void VeskMurlEditor::sendValues(const juce::var& keys)
{
    juce::StringArray items;
    if (const auto* list = keys.getArray())
        for (const auto& key : *list)
            if (key.toString() == "usageStats")
                items.add("usageStats unavailable");
    logMessage("values: " + items.joinIntoString(", "));
    emit(toPage::kValues, answer({}));
}

void VeskMurlEditor::finishReady(const juce::var&, const juce::String&)
{
    logUnavailable("the usage ping and the diagnostics file");
}

void VeskMurlEditor::handleAccountSave(const juce::var&) { logUnavailable("saving the account"); }
void VeskMurlEditor::handleAccountClear(const juce::var&) { logUnavailable("clearing the account"); }
void VeskMurlEditor::handleAnalytics(const juce::var&) { logUnavailable("the usage statistics switch"); }
void VeskMurlEditor::handleSupportSmoke(const juce::var&) { logUnavailable("the support smoke hook"); }

void VeskMurlEditor::handlePatchList(const juce::var& p)
{
    logUnavailable("the patch folder");
    emit(toPage::kPatchList, answer({ { "items", juce::Array<juce::var>() }, { "req", readInt(p, "req", 0) } }));
}

void VeskMurlEditor::handlePatchSave(const juce::var& p)
{
    logUnavailable("saving patch files");
    emit(toPage::kPatchSaved, answer({ { "ok", false }, { "path", juce::String() }, { "req", readInt(p, "req", 0) } }));
}

void VeskMurlEditor::handlePatchRead(const juce::var&)
{
    // Like a file that does not exist: no answer, the page's request times out.
    logUnavailable("reading patch files");
}

void VeskMurlEditor::handlePatchPick(const juce::var&) { logUnavailable("the patch open dialog"); }

void VeskMurlEditor::handlePatchDelete(const juce::var& p)
{
    logUnavailable("deleting patch files");
    emit(toPage::kPatchDeleted, answer({ { "ok", false }, { "req", readInt(p, "req", 0) } }));
}

void VeskMurlEditor::handleDropTarget(const juce::var&) { logUnavailable("loading dropped files"); }

bool VeskMurlEditor::isInterestedInFileDrag(const juce::StringArray&) { return false; }
void VeskMurlEditor::filesDropped(const juce::StringArray&, int, int) {}

} // namespace veskmurl::plugin
