// The processor's sample references: loads started for page choices and restores, completions
// that write the track and region into the document, the kept samples attached to the engines,
// stale results dropped by request id, and the status of each block for the page.
#include "processor/VeskMurlProcessor.h"

#include "DefaultSampleRefs.h"
#include "JsonFields.h"
#include "ResolveSampleFile.h"
#include "SampleReferences.h"
#include "processor/SuspendBracket.h"

#include <veskmurl/Catalogue.h>

#include <algorithm>

namespace veskmurl::plugin {
namespace {

// Lives as long as the program, so paramsOf can return a reference to it when a block has no
// parameter object.
const Json kNoParams = Json::object();

const Json& paramsOf(const Json& block)
{
    if (block.is_object())
        if (const auto it = block.find("params"); it != block.end() && it->is_object())
            return *it;
    return kNoParams;
}

Json localFileDisplay(const std::string& trackName)
{
    return { { "trackName", trackName }, { "user", "Local file" }, { "permalink", "" } };
}

// The block's own metadata, for a restore.
Json ownDisplay(const Json& block)
{
    const Json& params = paramsOf(block);
    return { { "trackName", stringField(params, "trackName") },
             { "user", stringField(params, "user") },
             { "permalink", stringField(params, "permalink") } };
}

// For the key "1" this accepts "1" and "1/4" but not "12": the character after the prefix must be
// a slash.
bool isKeyOrInside(const std::string& candidate, const std::string& key)
{
    return candidate == key || (candidate.size() > key.size() && candidate.compare(0, key.size(), key) == 0
                                && candidate[key.size()] == '/');
}

// Erases the entries of `key` and of keys inside it from a set or map.
template <typename Container, typename KeyOf>
void eraseInside(Container& container, const std::string& key, KeyOf keyOf)
{
    // Continues from the iterator that erase returns, since the erased one is no longer valid.
    for (auto it = container.begin(); it != container.end();)
        it = isKeyOrInside(keyOf(*it), key) ? container.erase(it) : std::next(it);
}

// Wraps instead of overflowing: only equality with the value a load remembered matters.
void advance(int32_t& requestId)
{
    requestId = static_cast<int32_t>(static_cast<uint32_t>(requestId) + 1u);
}

} // namespace

// Marks the key as loading, gives the load a new request number and returns the callback to hand
// to the loader. The callback remembers its number and runs the completion only if the key still
// has it. If loads 1 and 2 of a key overlap, the result of 1 finds the number 2 and is dropped,
// and the loading mark stays for load 2.
SampleCallback VeskMurlProcessor::startSampleLoad(const std::string& key, SampleCompletion completion)
{
    const juce::ScopedLock lock(documentLock);
    samples.loading.insert(key);
    // A key seen for the first time starts at 0, so its first load is number 1.
    auto& requestId = samples.requestIds[key];
    advance(requestId);
    return [token = alive, key, request = requestId, completion = std::move(completion)](SamplePtr sample,
                                                                                         const std::string& error) {
        token->run([&](VeskMurlProcessor& processor) {
            const juce::ScopedLock documentLock(processor.documentLock);
            if (processor.samples.requestIds[key] != request)
                return; // a newer load of the key, or the block was removed or the document replaced
            // Cleared before the completion, so a status sent from there no longer says "loading".
            processor.samples.loading.erase(key);
            completion(std::move(sample), error);
        });
    };
}

void VeskMurlProcessor::pickFile(uint32_t id, uint32_t stage)
{
    const auto key = blockKeyFor(stage, id);
    if (key.empty())
        return;
    // Held as a member because launchAsync returns while the dialog is still open, and the chooser
    // must outlive it.
    samples.fileChooser = std::make_unique<juce::FileChooser>("Choose an audio file for VeskMurl", juce::File(),
                                                              "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3;*.m4a;*.caf", true);
    samples.fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                     [token = alive, key](const juce::FileChooser& chooser) {
                                         // A cancelled dialog yields no existing file, so the
                                         // block keeps what it had. Only the key is captured, and
                                         // the block is looked up again once the sample is loaded.
                                         const auto file = chooser.getResult();
                                         if (file.existsAsFile())
                                             token->run([&](VeskMurlProcessor& p) { p.loadFileKey(key, file); });
                                     });
}

void VeskMurlProcessor::loadFileIntoBlock(uint32_t id, const juce::File& file, uint32_t stage)
{
    loadFileKey(blockKeyFor(stage, id), file);
}

void VeskMurlProcessor::loadFreesoundIntoBlock(uint32_t id, const Json& ref, const Json& display, double maxSeconds,
                                               uint32_t stage)
{
    loadFreesoundKey(blockKeyFor(stage, id), ref, display, maxSeconds);
}

void VeskMurlProcessor::loadFileKey(const std::string& key, const juce::File& file)
{
    if (key.empty())
        return;
    const juce::ScopedLock lock(documentLock);
    // A file given to a block whose sample was missing relinks it: its region stays.
    const bool wasMissing = samples.missing.erase(key) > 0;
    // The completion may capture the processor directly, because startSampleLoad runs it only
    // through the alive token.
    auto callback = startSampleLoad(key, [this, key, wasMissing](SamplePtr sample, const std::string&) {
        if (sample != nullptr)
            onSampleLoaded(key, sample, !wasMissing, localFileDisplay(stringField(sample->meta, "name")));
        else
            sendSampleStatus(key); // a failed pick marks nothing missing
    });
    // Sent before the loader starts, so the page hears of the loading before the outcome.
    sendSampleStatus(key);
    sampleLoader.loadFile(file, std::move(callback));
}

void VeskMurlProcessor::loadFreesoundKey(const std::string& key, const Json& ref, const Json& display, double maxSeconds)
{
    const juce::ScopedLock lock(documentLock);
    const Json* block = findBlockByKey(patchDocument, key);
    // The block must exist already, because its type goes into the byte budget of the download.
    if (block == nullptr || !ref.is_object())
        return;
    // An unusable reference is reported as missing at once, without starting a request.
    if (!isLoadableFreesoundRef(ref))
    {
        notifySampleStatus(key);
        return;
    }
    auto callback = startSampleLoad(key, [this, key, display](SamplePtr sample, const std::string&) {
        if (sample != nullptr)
            onSampleLoaded(key, sample, true, display);
        else
            notifySampleStatus(key);
    });
    sendSampleStatus(key);
    sampleLoader.loadUrl(juce::String::fromUTF8(ref["preview"].get<std::string>().c_str()), ref,
                         previewByteBudget(stringField(*block, "type"), maxSeconds), std::move(callback));
}

// Brings back the sample that a stored block names. A block without a usable track gets the
// default for its type, a block inside a stage first tries a sample already kept, and otherwise
// the track is looked up in the document's "refs" and loaded by its provider. Stored tracks keep
// the block's region; only the default resets it.
void VeskMurlProcessor::restoreSample(const std::string& key, const Json& block)
{
    const juce::ScopedLock lock(documentLock);
    const auto type = stringField(block, "type");
    const auto track = stringField(paramsOf(block), "track");

    if (track.empty() || isMakerFileServerTrack(track))
    {
        // A type without a default is left alone: nothing is loaded and nothing is marked missing.
        if (const Json ref = defaultSampleRef(type); ref.is_object())
            loadFreesoundKey(key, ref, defaultTrackDisplay(ref), 0.0);
        return;
    }

    // Copies of a stage share one decoded sample.
    if (key.find('/') != std::string::npos)
        for (const auto& [keptKey, sample] : samples.kept)
            if (sample->key == track)
            {
                // Leaves the loop at once, because this call writes to the map being walked.
                onSampleLoaded(key, sample, false, ownDisplay(block));
                return;
            }

    // Stays null when the document has no entry for the track. The provider is then empty, and the
    // last branch marks the key missing without sending a status.
    Json ref;
    if (const auto refs = patchDocument.find("refs"); refs != patchDocument.end() && refs->is_object())
        if (const auto it = refs->find(track); it != refs->end())
            ref = *it;
    const auto provider = stringField(ref, "provider");
    // Builds the completion for both kinds of load. A file that was not found is only marked,
    // while other failures are also sent to the page.
    const auto finish = [this, key](bool resetRegion, Json display) {
        return [this, key, resetRegion, display = std::move(display)](SamplePtr sample, const std::string& error) {
            if (sample != nullptr)
                onSampleLoaded(key, sample, resetRegion, display);
            else if (error == kSampleFileNotFound)
                samples.missing.insert(key); // learnt by the page at its next status request
            else
                notifySampleStatus(key);
        };
    };

    if (provider == "freesound" && isLoadableFreesoundRef(ref))
        sampleLoader.loadUrl(juce::String::fromUTF8(ref["preview"].get<std::string>().c_str()), ref,
                             previewByteBudget(type, 0.0), startSampleLoad(key, finish(false, ownDisplay(block))));
    else if (provider == "file" && isLoadableFileRef(ref))
        sampleLoader.loadReferencedFile(ref, startSampleLoad(key, finish(false, localFileDisplay(stringField(paramsOf(block), "trackName")))));
    else if (provider == "freesound" || provider == "file")
        notifySampleStatus(key); // a reference that cannot be loaded as it stands
    else
        samples.missing.insert(key);
}

void VeskMurlProcessor::restoreAllSamples()
{
    // Blocks are copied out first, because a restore can complete immediately and change the
    // document that is being walked. The lock is then taken for one restore at a time, so other
    // threads can get in between.
    std::vector<std::pair<std::string, Json>> toRestore;
    {
        const juce::ScopedLock lock(documentLock);
        if (const auto blocks = patchDocument.find("blocks"); blocks != patchDocument.end() && blocks->is_array())
            for (const auto& block : *blocks)
                if (isSampleBlockType(stringField(block, "type")))
                    toRestore.emplace_back(stringField(block, "id"), block);
        for (auto& entry : collectMacroSampleBlocks())
            toRestore.push_back(std::move(entry));
    }
    // Inside a stage a restore may reuse a sample kept by an earlier one, so each looks again.
    for (const auto& [key, block] : toRestore)
    {
        const juce::ScopedLock lock(documentLock);
        // Checked again under the lock, as the key may have gained a sample since the list was
        // made.
        if (samples.kept.count(key) == 0)
            restoreSample(key, block);
    }
}

// Makes a decoded sample the block's current one: keeps it, writes its track, display text, region
// and reference into the document, sends the parameters to the engine, attaches the audio and
// reports the status. If the block was removed during the load, nothing is changed.
void VeskMurlProcessor::onSampleLoaded(const std::string& key, SamplePtr sample, bool resetRegion, const Json& display)
{
    const juce::ScopedLock lock(documentLock);
    Json* block = findBlockByKey(patchDocument, key);
    if (block == nullptr || sample == nullptr)
        return;
    // The sample this one replaces stays alive until the engines no longer point into it.
    const SamplePtr previous = std::exchange(samples.kept[key], sample);
    samples.missing.erase(key);

    auto& params = (*block)["params"];
    if (!params.is_object())
        params = Json::object();
    params["track"] = sample->key;
    copyTrackDisplay(params, display);
    const auto type = stringField(*block, "type");
    applyLoadedRegion(params, type, sample->duration, resetRegion);
    // A copy, so later changes to the document cannot affect what is sent to the engine.
    const Json paramsNow = params;

    auto& refs = patchDocument["refs"];
    if (!refs.is_object())
        refs = Json::object();
    refs[sample->key] = sample->meta;
    pruneSampleRefs(patchDocument);

    // The engine takes the new region at its next tick.
    const auto resolved = resolveBlockKey(key);
    const auto typeNumber = lookupBlockType(type);
    // Without a live engine block the document is still updated and the sample kept; only the
    // commands are skipped.
    if (resolved.engine != nullptr && resolved.blockId != 0 && typeNumber)
    {
        const auto& def = dsp::blockCatalogue[*typeNumber];
        for (uint8_t i = 0; i < def.paramCount; ++i)
        {
            const auto it = paramsNow.find(std::string(def.params[i].key));
            // Text parameters such as "track" and "trackName" have no numeric value to send.
            // Booleans go out as 1 or 0.
            if (it == paramsNow.end() || !(it->is_number() || it->is_boolean()))
                continue;
            dsp::Command command;
            command.type = dsp::CommandType::SetParam;
            command.id = resolved.blockId;
            command.blockType = *typeNumber;
            // The engine addresses a parameter by its position in the catalogue entry, not by its
            // key.
            command.param = i;
            command.value = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
            command.atSample = -1;
            resolved.engine->push(command);
        }
    }

    // The replaced sample is still held here and is released only when this method returns, after
    // the new one is attached.
    attachLoadedSamples();
    sendSampleStatus(key);
}

// Gives the engines read pointers to the kept samples they do not have yet. It can be called
// repeatedly, as pairs already attached are skipped.
void VeskMurlProcessor::attachLoadedSamples()
{
    const juce::ScopedLock lock(documentLock);
    // The samples stay kept, so a later call can attach them once there is an engine.
    if (engine == nullptr)
        return;
    struct Pending
    {
        std::string key;
        const LoadedSample* sample;
        ResolvedBlock where;
    };
    std::vector<Pending> pending;
    for (const auto& [key, sample] : samples.kept)
    {
        const auto where = resolveBlockKey(key);
        if (where.engine == nullptr || where.blockId == 0)
            continue;
        // Sample, engine and block id must all match: a rebuilt engine or a new block id needs
        // attaching again even when the sample is the same.
        const auto attached = samples.attachments.find(key);
        if (attached != samples.attachments.end() && attached->second.sample == sample.get()
            && attached->second.engine == where.engine && attached->second.blockId == where.blockId)
            continue;
        pending.push_back({ key, sample.get(), where });
    }
    // Leaves before the bracket is created, so a call with nothing to attach does not interrupt
    // processing.
    if (pending.empty())
        return;

    SuspendBracket bracket(*this);
    for (const auto& p : pending)
    {
        // A block whose AddBlock is still queued exists once its ring is drained.
        p.where.engine->drainCommands();
        const auto& audio = p.sample->audio;
        dsp::SampleView view;
        view.left = audio.getReadPointer(0);
        // A mono sample has no right channel, which the view shows as null.
        view.right = audio.getNumChannels() > 1 ? audio.getReadPointer(1) : nullptr;
        view.frames = static_cast<uint32_t>(audio.getNumSamples());
        view.sampleRate = p.sample->sampleRate;
        p.where.engine->attachSample(p.where.blockId, view);
        // Recorded so that the next call skips this block and forgetSampleKey knows where to
        // detach. The entry owns nothing; the audio is kept alive by the kept map.
        samples.attachments[p.key] = { p.sample, p.where.engine, p.where.blockId };
    }
}

// True once a load was started, finished or given up for the key, so a caller can tell an
// untouched block from one already dealt with.
bool VeskMurlProcessor::isSampleKeyKnown(const std::string& key) const
{
    const juce::ScopedLock lock(documentLock);
    return samples.kept.count(key) != 0 || samples.loading.count(key) != 0 || samples.missing.count(key) != 0;
}

// The returned pointer shares ownership, so the audio stays valid for the caller even if the key
// is forgotten meanwhile.
SamplePtr VeskMurlProcessor::getKeptSample(const std::string& key) const
{
    const juce::ScopedLock lock(documentLock);
    const auto it = samples.kept.find(key);
    return it != samples.kept.end() ? it->second : nullptr;
}

// Drops what is held for a block and for blocks inside it, in an order that matters: running loads
// are made stale, the engines are detached, and only then is the audio released.
void VeskMurlProcessor::forgetSampleKey(const std::string& key)
{
    const juce::ScopedLock lock(documentLock);
    // Numbers are advanced rather than erased. After erasing, a new load would start at 1 again
    // and could match an old callback that also holds 1.
    for (auto& [candidate, requestId] : samples.requestIds)
        if (isKeyOrInside(candidate, key))
            advance(requestId);
    eraseInside(samples.missing, key, [](const std::string& k) -> const std::string& { return k; });
    eraseInside(samples.loading, key, [](const std::string& k) -> const std::string& { return k; });

    // Detached before it is dropped: the removed block may stay in the engine until its RemoveBlock
    // is drained.
    std::vector<SamplePtr> dropped;
    // These extra owners last until the method returns, so the audio is freed after the bracket
    // below has closed.
    const auto byKey = [](const auto& entry) -> const std::string& { return entry.first; };
    for (const auto& [candidate, sample] : samples.kept)
        if (isKeyOrInside(candidate, key))
            dropped.push_back(sample);
    const bool attached = std::any_of(samples.attachments.begin(), samples.attachments.end(),
                                      [&key](const auto& entry) { return isKeyOrInside(entry.first, key); });
    if (attached)
    {
        SuspendBracket bracket(*this);
        // An empty view takes the pointers away from the engine block.
        for (const auto& [candidate, attachment] : samples.attachments)
            if (isKeyOrInside(candidate, key) && attachment.engine != nullptr)
                attachment.engine->attachSample(attachment.blockId, {});
        eraseInside(samples.attachments, key, byKey);
    }
    eraseInside(samples.kept, key, byKey);
}

// Makes running loads stale and hands the kept samples to the caller instead of freeing them. The
// attachments are untouched and engines may still point into the audio, so the caller must hold
// the map until they no longer do.
std::map<std::string, SamplePtr> VeskMurlProcessor::forgetAllSamples()
{
    const juce::ScopedLock lock(documentLock);
    for (auto& [key, requestId] : samples.requestIds)
        advance(requestId);
    samples.missing.clear();
    samples.loading.clear();
    return std::exchange(samples.kept, {});
}

// Shuts down in order: clearing the token waits for a running callback and turns later ones into
// no-ops, and then the sources of callbacks are stopped. It must not be called from inside a
// callback run by the token, whose mutex cannot be locked twice by one thread.
void VeskMurlProcessor::stopSampleWork()
{
    alive->clear();
    drain.stopTimer();
    sampleLoader.cancelAll();
    samples.fileChooser.reset();
}

} // namespace veskmurl::plugin
