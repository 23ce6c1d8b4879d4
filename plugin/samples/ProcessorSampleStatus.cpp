// The status of each sample block that the page hears of: what is kept, loading or missing for
// its key, its sample parameters and its reference.
#include "processor/VeskMurlProcessor.h"

#include "JsonFields.h"
#include "SampleReferences.h"

namespace veskmurl::plugin {

// Uses the lock that sendSampleStatus holds during a call, so another thread cannot swap the
// listener while it runs. An empty function turns the reports off.
void VeskMurlProcessor::setSampleStatusListener(std::function<void(const Json&)> listener)
{
    const juce::ScopedLock lock(documentLock);
    samples.statusListener = std::move(listener);
}

// The key is marked first, so the status built next already says "missing". The nested locking
// works because a JUCE CriticalSection can be entered again by the thread that holds it.
void VeskMurlProcessor::notifySampleStatus(const std::string& key)
{
    const juce::ScopedLock lock(documentLock);
    samples.missing.insert(key);
    sendSampleStatus(key);
}

void VeskMurlProcessor::sendSampleStatus(const std::string& key)
{
    const juce::ScopedLock lock(documentLock);
    if (!samples.statusListener)
        return;
    // Built now even when delivery is posted, so the page gets the state as it was at this call.
    auto status = makeSampleStatus(key);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        samples.statusListener(status);
        return;
    }
    // A restore on a host thread: the page hears of it on the message thread.
    juce::MessageManager::callAsync([token = alive, status = std::move(status)] {
        // The listener is looked up again here because it may have been replaced or removed since
        // the message was posted.
        token->run([&](VeskMurlProcessor& processor) {
            const juce::ScopedLock documentLock(processor.documentLock);
            if (processor.samples.statusListener)
                processor.samples.statusListener(status);
        });
    });
}

Json VeskMurlProcessor::makeSampleStatus(const std::string& key) const
{
    const juce::ScopedLock lock(documentLock);
    const auto where = resolveBlockKey(key);
    // A negative block id is reported as 0.
    Json status = { { "id", static_cast<uint32_t>(std::max<int32_t>(0, where.blockId)) },
                    { "key", key },
                    { "missing", samples.missing.count(key) != 0 },
                    { "loading", samples.loading.count(key) != 0 } };
    // A status without this field belongs to stage 0.
    if (where.stage != 0)
        status["stage"] = where.stage;
    const auto kept = samples.kept.find(key);
    if (kept != samples.kept.end())
    {
        status["track"] = kept->second->key;
        status["duration"] = kept->second->duration;
        status["sampleRate"] = kept->second->sampleRate;
        status["preview"] = kept->second->peaks;
    }
    // Read from the document and not from the sample, so parameters are reported while a sample is
    // still loading or missing.
    if (const Json* block = findBlockByKey(patchDocument, key))
        if (Json params = sampleStatusParams(*block); !params.is_null())
            status["params"] = std::move(params);
    // References are filed under the sample's track key, not the block's key, so blocks playing
    // the same track share one entry.
    if (kept != samples.kept.end())
        if (const auto refs = patchDocument.find("refs"); refs != patchDocument.end() && refs->is_object())
            if (const auto ref = refs->find(kept->second->key); ref != refs->end())
                status["ref"] = *ref;
    return status;
}

// Blocks at the top level of the patch use their own "id" as key; those found inside macros follow
// with the keys they were collected under.
Json VeskMurlProcessor::getSampleStatuses()
{
    const juce::ScopedLock lock(documentLock);
    Json statuses = Json::array();
    if (const auto blocks = patchDocument.find("blocks"); blocks != patchDocument.end() && blocks->is_array())
        for (const auto& block : *blocks)
            if (isSampleBlockType(stringField(block, "type")))
                statuses.push_back(makeSampleStatus(stringField(block, "id")));
    for (const auto& [key, block] : collectMacroSampleBlocks())
        statuses.push_back(makeSampleStatus(key));
    return statuses;
}

} // namespace veskmurl::plugin
