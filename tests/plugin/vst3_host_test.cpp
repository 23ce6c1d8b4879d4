// A small VST3 host on JUCE's own VST3 hosting: it loads the two bundles from the build tree and
// checks what a host sees of them (identity, parameters, buses, MIDI), renders, and round-trips
// the state blob through the host interface.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace juce {
// The message loop's single step (the test has no modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The module is <bundle>/Contents/x86_64-linux/<name>.so.
juce::File bundleOf(const char* modulePath)
{
    return juce::File(juce::String(modulePath)).getParentDirectory().getParentDirectory().getParentDirectory();
}

struct Loaded
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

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

Loaded load(const char* modulePath)
{
    const juce::File bundle = bundleOf(modulePath);
    EXPECT_TRUE(bundle.getFileName().endsWith(".vst3")) << bundle.getFullPathName();
    EXPECT_TRUE(juce::File(juce::String(modulePath)).getParentDirectory().getFileName() == "x86_64-linux");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    Loaded loaded;
    if (types.size() != 1)
    {
        ADD_FAILURE() << "types found in " << bundle.getFullPathName() << ": " << types.size();
        return loaded;
    }
    loaded.description = *types[0];
    juce::String error;
    loaded.instance = format.createInstanceFromDescription(loaded.description, kRate, kBlock, error);
    EXPECT_NE(loaded.instance, nullptr) << error;
    return loaded;
}

// The host's state format: the component state (the processor's blob) as base64 in XML.
juce::MemoryBlock hostStateFor(const std::string& blob)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(blob.data(), blob.size()).toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(state, data);
    return data;
}

std::string componentStateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock data;
    instance.getStateInformation(data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), static_cast<int>(data.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return component.toString().toStdString();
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
