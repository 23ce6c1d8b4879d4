// The host state blob and applied patches: the document changes as a whole, then the engine is
// rebuilt and the page is told.
#include "VeskMurlProcessor.h"

#include "Log.h"
#include "PluginState.h"
#include "../editor/VeskMurlEditor.h"

#include <veskmurl/Patch.h>

namespace veskmurl::plugin {

void VeskMurlProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Saving may be called off the message thread; the flush is then skipped and the blob is
    // written from the document as it stands.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
        flushAutomationValues();

    std::array<float, kMurlParameterCount> murl {};
    for (size_t i = 0; i < murl.size(); ++i)
        murl[i] = parameters[i]->get();

    std::string blob;
    {
        const juce::ScopedLock lock(documentLock);
        blob = writePluginState(patchDocument, murl, powerMode.load());
    }
    destData.replaceAll(blob.data(), blob.size());
}

void VeskMurlProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    auto restored = readPluginState(data, static_cast<size_t>(sizeInBytes));
    // Returns before the lock and before any change, so a refused blob leaves the current patch
    // playing.
    if (!restored)
    {
        logMessage(juce::String(kKindTag) + ": state not restored: not a patch document of at most 64 MiB"
                   " and 64 levels of nesting");
        return;
    }

    const juce::ScopedLock lock(documentLock);
    const auto retiredSamples = forgetAllSamples(); // the old engine may read them until it is replaced
    patchDocument = std::move(restored->document);
    if (restored->hasPlugin)
    {
        // Slots the blob left empty keep their present parameter value.
        for (size_t i = 0; i < restored->murl.size(); ++i)
            if (restored->murl[i])
                parameters[i]->setValueNotifyingHost(*restored->murl[i]);
        powerMode.exchange(restored->powerMode);
        if (restored->powerMode == 2)
            powerModeChanged.exchange(true);
    }
    // The new document must be in place before the rebuild, and samples are restored only once the
    // new engine exists. retiredSamples stays in scope until the function returns, so it outlives
    // the rebuild.
    rebuildEngine();
    restoreAllSamples();
    refreshEditorPage();
}

void VeskMurlProcessor::applyPatch(const Json& patch, bool open)
{
    Json incoming = sanitizePatch(patch);
    if (!incoming.is_object())
        return;

    const juce::ScopedLock lock(documentLock);
    std::map<std::string, SamplePtr> retiredSamples; // the old engine may read them until it is replaced
    // An insert keeps the blocks already there, so their samples are kept too.
    if (open)
        retiredSamples = forgetAllSamples();
    patchDocument = mergePatch(patchDocument, incoming, open);
    rebuildEngine();
    restoreAllSamples();
    refreshEditorPage();
}

std::string VeskMurlProcessor::getPatchText()
{
    flushAutomationValues();
    const juce::ScopedLock lock(documentLock);
    return patchDocument.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<PendingParamChange> VeskMurlProcessor::takePendingParamChanges()
{
    const juce::ScopedLock lock(documentLock);
    // Leaves an empty list behind, so each change is handed out once.
    return std::exchange(pendingParamChanges, {});
}

void VeskMurlProcessor::refreshEditorPage()
{
    // The page hears of a replaced document on the message thread, whichever thread replaced it.
    auto send = [weak = selfReference] {
        // A queued call can run after the processor is gone, in which case the weak reference
        // gives null. With no editor open, the cast gives null as well.
        if (auto* processor = weak.get())
            if (auto* editor = dynamic_cast<VeskMurlEditor*>(processor->getActiveEditor()))
                editor->sendPatchToPage();
    };
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread the page is told before the caller goes on, with documentLock still
    // held by setStateInformation and applyPatch. From another thread the call is queued and not
    // waited for.
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        send();
    else
        juce::MessageManager::callAsync(std::move(send));
}

} // namespace veskmurl::plugin
