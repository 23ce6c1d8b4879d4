// The audio side: the host callback (automation, transport, power follow, MIDI at its own frame,
// rendering, snapshot cadence), the bypassed callback, and the idle render that keeps the stage
// moving while the host stops calling.
#include "VeskMurlProcessor.h"

#include <veskmurl/Convert.h>

namespace veskmurl::plugin {
namespace {

constexpr double kIdleAfterMs = 250.0;        // a host calling at least this often is never idle-rendered
constexpr double kIdleStepLimitMs = 100.0;    // longest stretch one idle render catches up
constexpr double kFirstIdleStepMs = 1000.0 / 30.0; // one 30 Hz frame
constexpr int kIdleRenderFrames = 2048;       // the idle buffer's length
constexpr uint16_t kComputerKeyboardType = 43; // input.computer-keyboard

dsp::Command makeCommand(dsp::CommandType type)
{
    dsp::Command command;
    command.type = type;
    return command;
}

} // namespace

void VeskMurlProcessor::applyNow(const dsp::Command& command)
{
    // Page commands already queued take effect first, so their order is kept.
    engine->drainCommands();
    engine->apply(command);
}

void VeskMurlProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    lastProcessTime.exchange(clock());

    // A suspended processor is between engines: the swap runs outside the callback lock, so a
    // caller that holds the lock but ignores the suspension must not reach either engine.
    if (engine == nullptr || isSuspended())
    {
        buffer.clear();
        return;
    }

    for (int slot = 0; slot < kMurlParameterCount; ++slot)
        pushAutomationValue(slot, parameters[static_cast<size_t>(slot)]->get());

    followTransport();
    hostPlaying.store(transportPlaying);
    followPowerMode();
    syncMidiControllerInputs(*engine);

    const int frames = buffer.getNumSamples();
    int rendered = 0;
    for (const auto event : midi)
    {
        const int position = juce::jlimit(0, frames, event.samplePosition);
        if (position > rendered)
        {
            renderRange(buffer, rendered, position);
            rendered = position;
        }
        handleMidiEvent(event);
    }
    renderRange(buffer, rendered, frames);
    engine->eventCount = 0;

    framesSinceSnapshot += frames;
    if (framesSinceSnapshot >= framesPerUiFrame)
    {
        framesSinceSnapshot %= framesPerUiFrame;
        publishSnapshot();
    }
}

void VeskMurlProcessor::followTransport()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return;

    double tempo = 120.0;
    if (const auto bpm = position->getBpm())
        tempo = *bpm;
    else if (lastTempo > 0.0)
        tempo = lastTempo;

    const auto ppq = position->getPpqPosition();
    if (position->getIsPlaying() && ppq.hasValue())
    {
        auto command = makeCommand(dsp::CommandType::Tempo);
        command.value = tempo;
        command.x = juce::jmax(*ppq, 0.0);
        command.y = transportPlaying ? 0.0 : 1.0;
        applyNow(command);
        transportPlaying = true;
    }
    else
    {
        transportPlaying = false;
        if (tempo != lastTempo)
        {
            auto command = makeCommand(dsp::CommandType::Tempo);
            command.value = tempo;
            command.x = -1.0;
            applyNow(command);
        }
    }
    lastTempo = tempo;
}

void VeskMurlProcessor::followPowerMode()
{
    if (powerMode.load() != 2)
    {
        lastWorldPower = -1;
        return;
    }
    const int power = transportPlaying ? 1 : 0;
    const bool changed = powerModeChanged.exchange(false);
    if (changed || power != lastWorldPower)
    {
        auto command = makeCommand(dsp::CommandType::WorldPower);
        command.value = power;
        applyNow(command);
        lastWorldPower = power;
    }
}

void VeskMurlProcessor::handleMidiEvent(const juce::MidiMessageMetadata& event)
{
    if (event.numBytes < 2)
        return;
    const uint8_t status = event.data[0];
    if (status < 0x80 || status > 0xef)
        return;
    const uint8_t data1 = event.data[1] & 0x7f;
    const uint8_t data2 = event.numBytes >= 3 ? (event.data[2] & 0x7f) : 0;
    const uint8_t kind = status & 0xf0;

    if (kind == 0xb0 && event.numBytes >= 3)
    {
        // Posting a message would lock and allocate here: the message thread polls for the learn.
        // The controller goes first, so a slot the message thread sees always has it.
        const int armed = midiLearnSlot.exchange(0);
        if (armed >= 1)
        {
            learnedCc.exchange(data1);
            learnedSlot.exchange(armed);
        }
        for (int slot = 0; slot < kMurlParameterCount; ++slot)
        {
            const AutomationSlot& target = automationSlots[static_cast<size_t>(slot)];
            if (!target.enabled || target.cc != data1)
                continue;
            const float value = static_cast<float>(data2) / 127.0f;
            pushAutomationValue(slot, value);
            parameters[static_cast<size_t>(slot)]->setValueNotifyingHost(value);
        }
    }

    handleMidiControllerMessage(status, data1, data2);

    if (kind == 0x90 && data2 > 0)
    {
        auto command = makeCommand(dsp::CommandType::NoteOn);
        command.blockType = kComputerKeyboardType;
        command.param = data1;
        command.value = static_cast<double>(data2) / 127.0;
        applyNow(command);
    }
    else if (kind == 0x90 || kind == 0x80)
    {
        auto command = makeCommand(dsp::CommandType::NoteOff);
        command.blockType = kComputerKeyboardType;
        command.param = data1;
        applyNow(command);
    }
}

void VeskMurlProcessor::renderRange(juce::AudioBuffer<float>& buffer, int start, int end)
{
    if (start >= end)
        return;
    buffer.setNotClear();
    const int channels = buffer.getNumChannels();
    const int inputs = channels > 0 ? getTotalNumInputChannels() : 0;
    while (start < end)
    {
        const int n = juce::jmin(end - start, static_cast<int>(scratch.size()));
        // A mono bus sends the right output to the scratch channel; a host that hands over no
        // channel at all still gets the engine advanced, into the scratch channel alone.
        float* outLeft = channels > 0 ? buffer.getWritePointer(0, start) : scratch.data();
        float* outRight = channels > 1 ? buffer.getWritePointer(1, start) : scratch.data();
        const float* inLeft = nullptr;
        const float* inRight = nullptr;
        if (inputs > 0)
        {
            inLeft = outLeft;
            inRight = (inputs >= 2 && channels > 1) ? outRight : inLeft;
        }
        engine->process(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(n));
        pushRecordingFromAudioThread(outLeft, outRight, n);
        start += n;
    }
}

void VeskMurlProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int frames = buffer.getNumSamples();
    if (frames > bypassBuffer.getNumSamples())
    {
        // Too long to keep a dry copy: the engine skips this block. The effect leaves its input
        // in place, which is the dry signal; the instrument is silent.
        if (!kEffectBuild)
            buffer.clear();
        return;
    }

    const int saved = kEffectBuild ? juce::jmin(bypassBuffer.getNumChannels(), buffer.getNumChannels()) : 0;
    for (int channel = 0; channel < saved; ++channel)
        bypassBuffer.copyFrom(channel, 0, buffer, channel, 0, frames);

    processBlock(buffer, midi);
    buffer.clear();

    for (int channel = 0; channel < saved; ++channel)
        buffer.copyFrom(channel, 0, bypassBuffer, channel, 0, frames);
}

void VeskMurlProcessor::renderWhenHostIdle()
{
    const double now = clock();
    const double lastProcess = lastProcessTime.load();
    const double rate = sampleRate.load();
    if (!(rate > 0.0) || (lastProcess > 0.0 && now - lastProcess < kIdleAfterMs))
    {
        lastIdleTime = now;
        return;
    }
    // A clock that stepped back or gave no number renders nothing; a long pause renders at most
    // kIdleStepLimitMs.
    const double since = now - lastIdleTime;
    const double elapsed = lastIdleTime > 0.0 ? (since > 0.0 ? juce::jmin(since, kIdleStepLimitMs) : 0.0) : kFirstIdleStepMs;
    lastIdleTime = now;
    int frames = dsp::saturatingTrunc<int>(rate * elapsed / 1000.0);

    const juce::ScopedLock lock(getCallbackLock());
    // A suspended processor is between engines: nothing renders until the swap is complete.
    if (engine == nullptr || isSuspended())
        return;
    while (frames > 0)
    {
        const int n = juce::jmin(kIdleRenderFrames, frames);
        engine->process(nullptr, nullptr, idleBuffer.getWritePointer(0), idleBuffer.getWritePointer(1),
                        static_cast<uint32_t>(n));
        frames -= n;
    }
    engine->eventCount = 0;
    publishSnapshot();
}

void VeskMurlProcessor::setPowerMode(int mode)
{
    powerMode.exchange(juce::jlimit(0, 2, mode));
    if (mode == 2)
        powerModeChanged.exchange(true);
}

} // namespace veskmurl::plugin
