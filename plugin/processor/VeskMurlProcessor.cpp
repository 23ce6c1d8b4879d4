#include "VeskMurlProcessor.h"

#include "BuiltInPatches.h"
#include "Log.h"
#include "SuspendBracket.h"
#include "samples/ProcessorSampleSeam.h"
#include "../editor/VeskMurlEditor.h"

#include <veskmurl/Convert.h>

namespace veskmurl::plugin {

VeskMurlProcessor::VeskMurlProcessor()
    : juce::AudioProcessor(createBusesProperties()),
      sampleSeam(makeProcessorSampleSeam(*this)),
      clock([] { return juce::Time::getMillisecondCounterHiRes(); }),
      selfReference(this)
{
    logLine(": processor created (" + juce::String(getWrapperTypeDescription(wrapperType)) + ", "
            + juce::String(getTotalNumInputChannels()) + " in / " + juce::String(getTotalNumOutputChannels())
            + " out)");

    // The built-in documents are part of the build; a parse failure here is a packaging fault.
    patchDocument = Json::parse(initialPatchText(kEffectBuild), nullptr, true, false);
    if (!kEffectBuild && wrapperType == wrapperType_Standalone)
        if (const auto demo = demoPatchText())
            patchDocument = Json::parse(*demo, nullptr, true, false);

    for (int slot = 1; slot <= kMurlParameterCount; ++slot)
    {
        auto parameter = std::make_unique<MurlParameter>(slot);
        parameters[static_cast<size_t>(slot - 1)] = parameter.get();
        addParameter(parameter.release());
    }

    // A learned controller reaches the document within a few frames of the page's tick.
    constexpr int kLearnPollMs = 30;
    learnWatch.onTick = [this] {
        if (learnedSlot.load() != 0)
            handleAsyncUpdate();
    };
    learnWatch.startTimer(kLearnPollMs);

    drain.onTick = [this] {
        drainRecording();
        // The longest sample a block can hold: the recording ends there as if stopped.
        if (recording.left.size() >= static_cast<size_t>(kMaxSampleFrames))
            setRecording(recording.blockId, false, recording.stage);
    };
}

VeskMurlProcessor::~VeskMurlProcessor()
{
    stopSampleWork();
    learnWatch.stopTimer();
    cancelPendingUpdate();
}

const juce::String VeskMurlProcessor::getProgramName(int)
{
    // Hosts and validators refuse a program without a name.
    const juce::ScopedLock lock(documentLock);
    if (const auto meta = patchDocument.find("meta"); meta != patchDocument.end() && meta->is_object())
        if (const auto title = meta->find("title"); title != meta->end() && title->is_string() && !title->get<std::string>().empty())
            return juce::String::fromUTF8(title->get<std::string>().c_str());
    return "Default";
}

juce::AudioProcessor::BusesProperties VeskMurlProcessor::createBusesProperties()
{
    BusesProperties buses;
    if (kEffectBuild)
        buses = buses.withInput("Input", juce::AudioChannelSet::stereo(), true);
    else
        // A host enables the side chain when the user routes audio to it; the standalone
        // application is its own host and opens the device's input for Audio In blocks.
        buses = buses.withInput("Side Chain", juce::AudioChannelSet::stereo(),
                                juce::PluginHostType::getPluginLoadedAs() == wrapperType_Standalone);
    return buses.withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String VeskMurlProcessor::getName() const
{
    return kProductName;
}

bool VeskMurlProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    if (kEffectBuild)
        return input == output;
    return input.isDisabled() || input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

void VeskMurlProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    logLine(": prepareToPlay " + formatDecimal(newSampleRate) + " Hz, " + juce::String(maximumExpectedSamplesPerBlock)
            + " frames, " + juce::String(getTotalNumInputChannels()) + " in / "
            + juce::String(getTotalNumOutputChannels()) + " out");

    // The buffers below are the audio thread's: they change only while it is kept out.
    const int renderFrames = juce::jmax(maximumExpectedSamplesPerBlock, 4096);
    {
        SuspendBracket bracket(*this);
        sampleRate.store(newSampleRate);
        scratch.resize(static_cast<size_t>(renderFrames), 0.0f);
        framesPerUiFrame = juce::jmax(1, static_cast<int>(newSampleRate / 60.0));
        recording.fifo.prepare(dsp::saturatingTrunc<int>(newSampleRate * kRecordingFifoSeconds));
        if (idleBuffer.getNumChannels() != 2 || idleBuffer.getNumSamples() != 2048)
            idleBuffer.setSize(2, 2048);
        if (bypassBuffer.getNumChannels() != 2 || bypassBuffer.getNumSamples() != renderFrames)
            bypassBuffer.setSize(2, renderFrames);
    }
    rebuildEngine();
    // The instrument's output comes late by the output compressor's look-ahead; the effect's
    // audio path does not pass the compressor.
    setLatencySamples(kEffectBuild || engine == nullptr ? 0 : engine->outputLatencyFrames());
}

juce::AudioProcessorEditor* VeskMurlProcessor::createEditor()
{
    logLine(": createEditor");
    return new VeskMurlEditor(*this);
}

void VeskMurlProcessor::setClock(Clock newClock)
{
    const juce::ScopedLock lock(getCallbackLock());
    clock = std::move(newClock);
}

Json VeskMurlProcessor::getPatchDocument() const
{
    const juce::ScopedLock lock(documentLock);
    return patchDocument;
}

std::map<int32_t, std::string> VeskMurlProcessor::getBlockKeys() const
{
    const juce::ScopedLock lock(documentLock);
    return blockKeys;
}

std::map<uint32_t, StageEngineRegistry::KeyMap> VeskMurlProcessor::getInnerKeys() const
{
    const juce::ScopedLock lock(documentLock);
    return stageEngines.innerKeys;
}

void VeskMurlProcessor::logLine(const juce::String& text) const
{
    logMessage(kKindTag + text);
}

} // namespace veskmurl::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new veskmurl::plugin::VeskMurlProcessor();
}
