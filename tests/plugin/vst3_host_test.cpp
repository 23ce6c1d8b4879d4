// A small VST3 host on JUCE's own VST3 hosting: it loads the two bundles from the build tree and
// checks what a host sees of them (identity, parameters, buses, MIDI), renders, and round-trips
// the state blob through the host interface.
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "vst3_host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace juce {
// The message loop's single step (the test has no modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

using namespace veskmurl::plugin::test;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

Loaded load(const char* modulePath) { return veskmurl::plugin::test::load(modulePath, kRate, kBlock); }

// Prepares the instance and returns the latency the host holds once the plug-in's deferred
// latency notice has been handled (or after 5 s without it).
int preparedLatency(juce::AudioPluginInstance& instance, double rate, int expected)
{
    instance.prepareToPlay(rate, kBlock);
    const auto end = juce::Time::getMillisecondCounter() + 5000u;
    while (instance.getLatencySamples() != expected && juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
    return instance.getLatencySamples();
}

std::string demoPatch()
{
    return juce::File(juce::String(VESKMURL_SOURCE_DIR) + "/web/patches/04-rotating-sequencer.veskmurl")
        .loadFileAsString()
        .toStdString();
}

// Nine automatable parameters: the eight of our own and the wrapper's bypass. The instrument also
// carries the wrapper's MIDI-controller parameters, through which VST3 hosts deliver controllers;
// they cannot be automated.
void checkParameters(juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    ASSERT_GE(parameters.size(), 9);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(parameters[i]->getName(64), "Murl " + juce::String(i + 1));
        EXPECT_EQ(parameters[i]->getDefaultValue(), 0.0f);
    }
    ASSERT_NE(instance.getBypassParameter(), nullptr);
    EXPECT_EQ(instance.getBypassParameter(), parameters[8]);
    int automatable = 0;
    for (auto* parameter : parameters)
    {
        if (parameter->isAutomatable())
            ++automatable;
        else
            EXPECT_TRUE(parameter->getName(64).startsWith("MIDI CC ")) << parameter->getName(64);
    }
    EXPECT_EQ(automatable, 9);
}

void fillSignal(juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.25f * std::sin(0.02f * static_cast<float>((i + offset) * (c + 1))));
}

} // namespace

TEST(Vst3Host, InstrumentIdentityBusesAndMidi)
{
    auto loaded = load(VESKMURL_INSTRUMENT_VST3);
    ASSERT_NE(loaded.instance, nullptr);
    const auto& d = loaded.description;
    EXPECT_EQ(d.name, "VeskMurl");
    EXPECT_EQ(d.manufacturerName, "VeskMurl");
    EXPECT_EQ(d.version, "2.1.4");
    EXPECT_EQ(d.category, "Instrument|Synth");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");

    auto& instance = *loaded.instance;
    EXPECT_TRUE(instance.acceptsMidi());
    checkParameters(instance);
    ASSERT_EQ(instance.getBusCount(false), 1);
    EXPECT_EQ(instance.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(instance.getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    ASSERT_EQ(instance.getBusCount(true), 1);
    EXPECT_EQ(instance.getBus(true, 0)->getName(), "Side Chain");
}

TEST(Vst3Host, InstrumentRendersTheDemoPatchAndRoundTripsItsState)
{
    auto loaded = load(VESKMURL_INSTRUMENT_VST3);
    ASSERT_NE(loaded.instance, nullptr);
    auto& instance = *loaded.instance;

    const std::string demo = demoPatch();
    ASSERT_FALSE(demo.empty());
    const auto state = hostStateFor(demo);
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The host learns the output compressor's look-ahead, 6 ms, at each rate it prepares.
    EXPECT_EQ(preparedLatency(instance, 2 * kRate, 576), 576);
    instance.releaseResources();
    EXPECT_EQ(preparedLatency(instance, kRate, 288), 288);

    juce::AudioBuffer<float> buffer(juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), kBlock);
    juce::MidiBuffer midi;
    double energy = 0.0;
    bool finite = true;
    for (int block = 0; block < static_cast<int>(3.0 * kRate / kBlock); ++block) // three seconds
    {
        buffer.clear();
        instance.processBlock(buffer, midi);
        for (int i = 0; i < kBlock; ++i)
        {
            const float s = buffer.getSample(0, i);
            finite = finite && std::isfinite(s);
            energy += static_cast<double>(s) * s;
        }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0e-3) << "the demo patch stays silent";

    const std::string saved = componentStateOf(instance);
    EXPECT_NE(saved.find(R"("title":"Rotating Sequencer")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("plugin":{"murl":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"powerMode":1})"), std::string::npos);

    // A second instance restored from the host's state saves the same blob.
    auto copy = load(VESKMURL_INSTRUMENT_VST3);
    ASSERT_NE(copy.instance, nullptr);
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    copy.instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    EXPECT_EQ(componentStateOf(*copy.instance), saved);
    instance.releaseResources();
}

TEST(Vst3Host, EffectIdentityBusesAndDryPassage)
{
    auto loaded = load(VESKMURL_EFFECT_VST3);
    ASSERT_NE(loaded.instance, nullptr);
    const auto& d = loaded.description;
    EXPECT_EQ(d.name, "VeskMurl FX");
    EXPECT_EQ(d.version, "2.1.4");
    EXPECT_EQ(d.category, "Fx");
    EXPECT_FALSE(d.isInstrument);

    auto& instance = *loaded.instance;
    EXPECT_FALSE(instance.acceptsMidi());
    checkParameters(instance);
    ASSERT_EQ(instance.getBusCount(true), 1);
    EXPECT_EQ(instance.getBus(true, 0)->getName(), "Input");
    EXPECT_TRUE(instance.getBus(true, 0)->isEnabled());
    EXPECT_EQ(instance.getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance.getTotalNumOutputChannels(), 2);

    EXPECT_EQ(preparedLatency(instance, kRate, 0), 0);
    juce::MidiBuffer midi;
    // The initial patch passes the input; one that halves it shows whether the bypass is on.
    for (const float gain : { 1.0f, 0.5f })
    {
        if (gain != 1.0f)
        {
            const auto state = hostStateFor(R"({"blocks":[{"id":"in","type":"source.audio-in","x":0,"y":0,"params":{"gain":0.5}}]})");
            instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        for (const bool bypassed : { false, true })
        {
            instance.getBypassParameter()->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
            for (int block = 0; block < 8; ++block)
            {
                juce::AudioBuffer<float> buffer(2, kBlock), input(2, kBlock);
                fillSignal(input, block * kBlock);
                buffer.makeCopyOf(input);
                instance.processBlock(buffer, midi);
                if (block < 2)
                    continue; // the host hands the bypass change over, and a new chain fades in
                const float expected = bypassed ? 1.0f : gain;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        ASSERT_EQ(buffer.getSample(c, i), input.getSample(c, i) * expected)
                            << "gain " << gain << (bypassed ? " bypassed" : " processed") << " block " << block
                            << " frame " << i;
            }
        }
    }
    instance.releaseResources();
}

namespace {

int zeroCrossings(const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        count += (buffer.getSample(0, i - 1) < 0.0f) != (buffer.getSample(0, i) < 0.0f) ? 1 : 0;
    return count;
}

// Renders `blocks` blocks, the first with `midi`; returns the zero crossings of the rest.
int renderCrossings(juce::AudioPluginInstance& instance, const juce::MidiBuffer& first, int blocks)
{
    juce::AudioBuffer<float> buffer(juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), kBlock);
    int count = 0;
    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
            midi = first;
        instance.processBlock(buffer, midi);
        if (block > 0)
            count += zeroCrossings(buffer);
    }
    return count;
}


// The instrument, prepared and restored from `blob` (no instance when it does not load).
Loaded instrumentWith(const std::string& blob)
{
    auto loaded = load(VESKMURL_INSTRUMENT_VST3);
    if (loaded.instance != nullptr)
    {
        loaded.instance->prepareToPlay(kRate, kBlock);
        restore(*loaded.instance, blob);
    }
    return loaded;
}

} // namespace

// The program list as a VST3 host (and the SDK's validator) reads it from the component.
std::vector<juce::String> programNames(juce::AudioPluginInstance& instance)
{
    std::vector<juce::String> names;
    struct ComponentOf : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    instance.getExtensions(visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (component == nullptr
        || component->queryInterface(Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)) != Steinberg::kResultOk
        || units == nullptr)
        return names;
    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo(list, info) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};
            if (units->getProgramName(info.id, program, name) == Steinberg::kResultOk)
                names.emplace_back(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)));
        }
    }
    units->release();
    return names;
}

TEST(Vst3Host, BothBundlesNameTheirProgram)
{
    for (const char* module : { VESKMURL_INSTRUMENT_VST3, VESKMURL_EFFECT_VST3 })
    {
        auto loaded = load(module);
        ASSERT_NE(loaded.instance, nullptr);
        auto& instance = *loaded.instance;
        EXPECT_EQ(programNames(instance), std::vector<juce::String> { "Default" }) << module;
        restore(instance, R"({"meta":{"title":"Night Rain"},"blocks":[]})");
        EXPECT_EQ(programNames(instance), std::vector<juce::String> { "Night Rain" }) << module;
    }
}

// A controller block plays a tone from host MIDI; host parameter 3 (moved by the host) or 5 (moved
// by its learned controller 21) is mapped to the tone's transpose, so the move is heard as pitch.
TEST(Vst3Host, AMappedParameterIsNamedAndMovesItsTarget)
{
    enum class Move { None, Host, Controller };
    const auto crossings = [](Move move) {
        const int slot = move == Move::Controller ? 5 : 3;
        auto loaded = instrumentWith(R"({"blocks":[{"id":"m","type":"input.midi-controller","x":0,"y":0},)"
                                     R"({"id":"t","type":"source.tone","x":3,"y":0},{"id":"f","type":"fx.filter","x":60,"y":0}],)"
                                     R"("automation":[{"slot":2,"block":"f","param":"frequency"},{"slot":)"
                                         + std::to_string(slot) + R"(,"block":"t","param":"transpose","cc":21}]})");
        EXPECT_NE(loaded.instance, nullptr);
        if (loaded.instance == nullptr)
            return 0;
        auto& instance = *loaded.instance;
        EXPECT_EQ(instance.getParameters()[1]->getName(64), juce::String(juce::CharPointer_UTF8("Murl 2 \xc2\xb7 Filter \xc2\xb7 Frequency")));
        EXPECT_EQ(instance.getParameters()[slot - 1]->getName(64),
                  "Murl " + juce::String(slot) + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ToneSource \xc2\xb7 Transpose")));
        EXPECT_EQ(instance.getParameters()[0]->getName(64), "Murl 1");

        // The slot starts at 0, the bottom of the range: -48 semitones. The host sets it to the
        // middle, then a move by the host or by controller 21 takes it 12 semitones up.
        instance.getParameters()[slot - 1]->setValueNotifyingHost(0.5f);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 57, 1.0f), 0);
        if (move == Move::Host)
            instance.getParameters()[2]->setValueNotifyingHost(0.625f);
        if (move == Move::Controller)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 79), 1); // 79 / 127 of 96 semitones
        const int count = renderCrossings(instance, midi, 1 + static_cast<int>(0.5 * kRate / kBlock));

        const juce::var saved = juce::JSON::parse(juce::String(componentStateOf(instance)));
        if (move == Move::Controller)
            EXPECT_EQ(static_cast<float>(static_cast<double>(saved["plugin"]["murl"][4])), 79.0f / 127.0f);
        instance.releaseResources();
        return count;
    };
    const int plain = crossings(Move::None);
    EXPECT_GT(plain, 150) << "A3 sounds";
    EXPECT_NEAR(static_cast<double>(crossings(Move::Host)) / plain, 2.0, 0.05);
    EXPECT_NEAR(static_cast<double>(crossings(Move::Controller)) / plain, std::pow(2.0, (79.0 / 127.0 * 96.0 - 48.0) / 12.0), 0.05);
}

// Host MIDI plays a tone through an input.midi-controller block; an MPE member bend of a quarter
// of 48 semitones doubles its pitch.
TEST(Vst3Host, HostMidiPlaysAControllerBlockWithMpeBend)
{
    const auto crossings = [](bool bend) {
        auto loaded = instrumentWith(R"({"blocks":[{"id":"m","type":"input.midi-controller","x":0,"y":0,"params":{"mpe":true}},)"
                                     R"({"id":"t","type":"source.tone","x":3,"y":0}]})");
        EXPECT_NE(loaded.instance, nullptr);
        if (loaded.instance == nullptr)
            return 0;
        auto& instance = *loaded.instance;
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(2, 57, 1.0f), 0);
        if (bend)
            midi.addEvent(juce::MidiMessage::pitchWheel(2, 8192 + 2048), 1);
        const int count = renderCrossings(instance, midi, 1 + static_cast<int>(0.5 * kRate / kBlock));
        instance.releaseResources();
        return count;
    };
    const int plain = crossings(false);
    const int bent = crossings(true);
    EXPECT_GT(plain, 150) << "A3 sounds";
    EXPECT_NEAR(static_cast<double>(bent) / plain, 2.0, 0.05);
}
