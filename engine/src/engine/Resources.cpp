// Block lookup, pool instances, inner engines and attached samples.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// Noise voices: per-block, per-voice streams mixed from the patch seed (golden-ratio and FNV
// multipliers spread neighbouring ids and voices apart).
constexpr uint64_t kNoiseSeedMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kNoiseVoiceMultiplier = 16777619ULL;
constexpr uint64_t kNoiseStream = 0x2545F4914F6CDD1DULL;

// The lowest free index wins. Only an owner of exactly -1 counts as free, so an instance marked
// kClearingOwner is passed over. A full pool also gives -1, which callers must test before
// indexing.
int firstFree(const int16_t* owners, int count)
{
    for (int i = 0; i < count; ++i)
        if (owners[i] == -1)
            return i;
    return -1;
}

int firstFree(const std::vector<int16_t>& owners) { return firstFree(owners.data(), static_cast<int>(owners.size())); }

bool isSampleSource(int type)
{
    return type == SourceRecorder || type == SourceSample || type == SourceSampleGen;
}

} // namespace

// The result indexes `nodes`, not `activeSlots`. Id 0 names no block, and an inactive slot is not
// found even if its node still carries the id.
int Engine::findSlot(int32_t id) const
{
    if (id == 0)
        return -1;
    for (int i = 0; i < activeCount; ++i)
        if (nodes[activeSlots[i]].id == id)
            return activeSlots[i];
    return -1;
}

Engine* Engine::findInner(int32_t id) const
{
    const int slot = findSlot(id);
    // A stage that got no pool slot has no entry in innerEngines, so poolSlot must be tested
    // before it is used as an index. The result is also null for a usable stage with nothing
    // attached; canHoldInner tells those two cases apart.
    if (slot < 0 || nodes[slot].type != SourceStage || nodes[slot].poolSlot < 0 || isInner)
        return nullptr;
    return innerEngines[nodes[slot].poolSlot];
}

bool Engine::canHoldInner(int32_t id) const
{
    const int slot = findSlot(id);
    return !isInner && slot >= 0 && nodes[slot].type == SourceStage && nodes[slot].poolSlot >= 0;
}

int32_t Engine::outputLatencyFrames() const
{
    return compressorActive ? outputCompressor.preDelayFrames() : 0;
}

void Engine::bindDelayLines(Node& node, DelayPool& pool, int instance)
{
    // `default` stands for the pitch shifter, so a new delay effect needs its own case here or its
    // views would be written into the wrong state.
    DelayLineView* views = nullptr;
    switch (node.type)
    {
    case FxReverb: views = node.dsp.reverb.lines; break;
    case FxStereoDelay: views = node.dsp.stereoDelay.lines; break;
    case FxChorus: views = node.dsp.chorus.lines; break;
    default: views = node.dsp.pitchShifter.lines; break;
    }
    // A free instance is already zero (construction, or cleared after its release).
    for (int i = 0; i < pool.linesPerInstance; ++i)
        views[i] = makeDelayLineView(pool.line(instance, i), pool.lineLength);
}

void Engine::allocateResources(Node& node, int slot)
{
    // Stays -1 when the pool is full: the block then exists without its resource, and attachInner,
    // attachSample and releaseResources all test for that.
    node.poolSlot = -1;
    DelayPool* pool = nullptr;
    switch (node.type)
    {
    case FxReverb: pool = &reverbPool; break;
    case FxStereoDelay: pool = &stereoDelayPool; break;
    case FxChorus: pool = &chorusPool; break;
    case FxPitchShifter: pool = &pitchShifterPool; break;
    case FxCompressor:
    {
        const int i = firstFree(compressorOwners);
        if (i >= 0)
        {
            compressorOwners[static_cast<size_t>(i)] = static_cast<int16_t>(slot);
            // Releasing a compressor only clears its owner, so the state of the previous block is
            // still here and must be reset on reuse.
            compressors[static_cast<size_t>(i)].reset();
            node.poolSlot = static_cast<int16_t>(i);
            node.monitor[0] = -100.0f; // gain reduction monitor starts at "none"
        }
        return;
    }
    case FxConvolver:
    {
        const int i = firstFree(convolverOwners);
        if (i >= 0)
        {
            convolverOwners[static_cast<size_t>(i)] = static_cast<int16_t>(slot);
            convolverStates[static_cast<size_t>(i)].rewind(); // its buffers are zero while free
            node.poolSlot = static_cast<int16_t>(i);
            node.hasImpulse = false;
        }
        return;
    }
    case SourceStage:
    {
        // Stages do not nest: a stage inside an inner engine keeps poolSlot -1, and findInner,
        // canHoldInner and attachInner refuse it as well.
        if (isInner)
            return;
        const int i = firstFree(stageSlotOwners, kStageSlots);
        if (i >= 0)
        {
            stageSlotOwners[i] = static_cast<int16_t>(slot);
            innerEngines[i] = nullptr;
            stageNoteCounts[i] = 0;
            node.poolSlot = static_cast<int16_t>(i);
        }
        return;
    }
    case PowerSoundLaser:
    {
        const int i = firstFree(listenerTapOwners, kListenerTaps);
        if (i >= 0)
        {
            listenerTapOwners[i] = static_cast<int16_t>(slot);
            node.poolSlot = static_cast<int16_t>(i);
        }
        return;
    }
    case SourceNoise:
    {
        // Going through uint32_t stops a negative id from sign-extending into the upper half of
        // the seed. For example, id 5 and voice 2 add 5 + 2 * 16777619 = 33555243 to the mixed
        // patch seed. The same patch seed and ids therefore give the same noise again.
        const uint64_t id = static_cast<uint32_t>(node.id);
        for (int v = 0; v < kVoicesPerNode; ++v)
            node.voices[v].rng.seed(seed * kNoiseSeedMultiplier + id + static_cast<uint64_t>(v) * kNoiseVoiceMultiplier, kNoiseStream);
        return;
    }
    default:
        return;
    }

    // Only the four delay effects get here, since the other cases return, so `pool` is not null.
    const int i = firstFree(pool->owners);
    if (i < 0)
        return;
    pool->owners[static_cast<size_t>(i)] = static_cast<int16_t>(slot);
    node.poolSlot = static_cast<int16_t>(i);
    bindDelayLines(node, *pool, i);
}

// Does nothing when the block holds no instance, and poolSlot is -1 afterwards, so a second call
// cannot release an instance that has since gone to another block.
void Engine::releaseResources(Node& node)
{
    const int i = node.poolSlot;
    if (i < 0)
        return;
    const auto index = static_cast<size_t>(i);
    switch (node.type)
    {
    case FxReverb:
    case FxStereoDelay:
    case FxChorus:
    case FxPitchShifter:
    case FxConvolver:
        // These buffers may still hold audio, and allocation expects a free instance to be zero.
        // The clearing mark keeps firstFree from handing it out too early; instancesClearing
        // counts the instances in that state.
        ownersOf(node.type)[index] = kClearingOwner;
        ++instancesClearing;
        break;
    case FxCompressor: compressorOwners[index] = -1; break;
    case PowerSoundLaser: listenerTapOwners[i] = -1; break;
    case SourceStage:
        // Cutting the link lets attachInner bind the engine to another stage later. The engine
        // itself is not destroyed here.
        if (innerEngines[i] != nullptr)
            innerEngines[i]->boundParent = nullptr;
        innerEngines[i] = nullptr;
        stageSlotOwners[i] = -1;
        stageNoteCounts[i] = 0;
        break;
    default: break;
    }
    node.poolSlot = -1;
}

// A null `inner` detaches whatever the stage holds. All checks come before the first write, so a
// false result leaves both engines and the stage as they were.
bool Engine::attachInner(int32_t stageId, Engine* inner)
{
    const int slot = findSlot(stageId);
    if (slot < 0 || isInner || inner == this)
        return false;
    Node& node = nodes[slot];
    if (node.type != SourceStage || node.poolSlot < 0)
        return false;
    const int stage = node.poolSlot;
    if (inner != nullptr)
    {
        // The inner engine must have been built for this parent, and at the same rate: the tick
        // anchors copied below count samples and would mean other times at another rate.
        if (!inner->isInner || inner->builtParent != this || inner->sampleRate != sampleRate)
            return false;
        // One inner engine renders for one stage block only.
        if (inner->boundParent != nullptr && (inner->boundParent != this || innerEngines[stage] != inner))
            return false;
    }

    // A replaced engine is unbound so it can be attached elsewhere; attaching the same engine
    // again skips this.
    if (innerEngines[stage] != nullptr && innerEngines[stage] != inner)
        innerEngines[stage]->boundParent = nullptr;
    innerEngines[stage] = inner;
    stageNoteCounts[stage] = 0;
    if (inner == nullptr)
        return true;
    inner->boundParent = this;

    // The inner engine takes over the parent's whole clock. With equal anchors and rate,
    // sampleOfTick gives the same sample for a tick in both engines, and synced blocks see the
    // same beat.
    inner->microphoneFollowsInput = microphoneFollowsInput;
    inner->now = now;
    inner->tick = tick;
    inner->anchorSample = anchorSample;
    inner->anchorTick = anchorTick;
    inner->tempo = tempo;
    inner->beatAtTick = beatAtTick;
    // Set before the power command because worldPower returns early if the state does not change.
    // Starting from true, a command with value 0 runs the full stop branch.
    inner->playing = true;

    Command power;
    power.type = CommandType::WorldPower;
    power.value = node.power.sounding != 0 ? 1.0 : 0.0;
    // With value 0, worldPower drops the particles only if x is 0 too, so a silent stage keeps
    // them when params[1] is set and the parent is playing.
    power.x = (playing && node.params[1] != 0.0) ? 1.0 : 0.0; // keepParticles
    inner->apply(power);
    return true;
}

// A convolver builds a kernel from the audio, while sample blocks store the view's pointers, so
// that audio must stay valid for as long as it is attached. A null `left` counts as zero frames
// and detaches the sample.
bool Engine::attachSample(int32_t id, const SampleView& view)
{
    const int slot = findSlot(id);
    if (slot < 0)
        return false;
    Node& node = nodes[slot];

    if (node.type == FxConvolver)
    {
        if (node.poolSlot < 0)
            return false;
        ConvolutionKernel& kernel = convolverKernels[static_cast<size_t>(node.poolSlot)];
        const double impulseRate = view.sampleRate > 0.0 ? view.sampleRate : static_cast<double>(sampleRate);
        kernel.build(view.left, view.right, view.left != nullptr ? view.frames : 0u, impulseRate, sampleRate);
        // An empty impulse still returns true; hasImpulse is then false.
        node.hasImpulse = kernel.activeLength > 0;
        return true;
    }
    if (node.type != SourceGranular && !isSampleSource(node.type))
        return false;

    const uint32_t frames = view.left != nullptr ? view.frames : 0u;
    NodeSample& sample = node.sample;
    sample.left = frames > 0 ? view.left : nullptr;
    // A mono sample gets `left` in both channels, so `right` is null only when there is no sample.
    sample.right = frames > 0 ? (view.right != nullptr ? view.right : view.left) : nullptr;
    sample.frames = frames;
    sample.sampleRate = view.sampleRate > 0.0 ? view.sampleRate : static_cast<double>(sampleRate);
    // Voice and grain positions belong to the old buffer, so playback stops first; sampleChanged
    // then moves the positions into the new one.
    for (auto& voice : node.voices)
        voice.samplePlaying = 0;
    for (auto& grain : sample.grains)
        grain.active = 0;
    sampleChanged(slot);
    return true;
}

// After a new sample: fill in an unset region, then restart the voices inside the new buffer.
void Engine::sampleChanged(int slot)
{
    Node& node = nodes[slot];
    NodeSample& sample = node.sample;
    // In seconds; attachSample has already replaced a rate of 0 or less. 96000 frames at 48000 Hz
    // give a duration of 2.0 and a lastFrame of 95999.
    const double duration = sample.frames / sample.sampleRate;
    const double lastFrame = sample.frames > 0 ? static_cast<double>(sample.frames - 1) : 0.0;

    if (node.type == SourceGranular)
    {
        const int region = findParamIndex(node.type, "region");
        // A region of 0 or less means unset and becomes half the sample, 1.0 for a 2-second one. A
        // value already set is kept.
        if (sample.frames > 0 && region >= 0 && node.params[region] <= 0.0)
            node.params[region] = duration * 0.5;
        for (auto& grain : sample.grains)
            grain.position = grain.position < 0.0 ? 0.0 : (grain.position > lastFrame ? lastFrame : grain.position);
        for (auto& voice : node.voices)
            voice.samplePosition = 0.0;
        return;
    }

    const int start = findParamIndex(node.type, "startPosition");
    const int end = findParamIndex(node.type, "endPosition");
    const int loopStart = findParamIndex(node.type, "loopStart");
    const int loopEnd = findParamIndex(node.type, "loopEnd");
    if (start < 0 || end < 0 || loopStart < 0 || loopEnd < 0)
        return;
    // An endPosition of 0 or less marks the region as unset, and all four values are then filled
    // together: a 2-second sample gets start 0, end 2, loopStart 1 and loopEnd 2.
    if (sample.frames > 0 && node.params[end] <= 0.0)
    {
        node.params[start] = 0.0;
        node.params[end] = duration;
        node.params[loopStart] = duration * 0.5;
        node.params[loopEnd] = duration;
    }
    refreshNode(slot);
    for (auto& voice : node.voices)
    {
        if (!voice.active)
            continue;
        // Positions are seconds in the parameters and frames in the voice.
        double position = node.params[start] * sample.sampleRate;
        // A region kept from a longer sample must not send a voice past the end of this one.
        position = position > 0.0 ? (position < lastFrame ? position : lastFrame) : 0.0;
        voice.samplePosition = position;
        voice.stage = EnvelopeStage::Attack;
        // With an empty sample the voice stays active but plays nothing.
        voice.samplePlaying = sample.frames > 0 ? 1 : 0;
    }
}

} // namespace veskmurl::dsp
