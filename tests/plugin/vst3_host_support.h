/*
 * Takes a built plug-in from its module path to a running instance through JUCE's VST3 hosting,
 * and converts between the processor's blob and the data a host keeps for it. load() finds the
 * bundle and creates the instance. restore() wraps a blob with hostStateFor() before handing it
 * over, and componentStateOf() undoes that wrapping on what the instance saves. Failures are
 * recorded as non-fatal test failures, so a caller must check the instance for null before using
 * it.
 */
#pragma once
// Loading the built bundles through JUCE's own VST3 hosting, and the host's view of their state.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace veskmurl::plugin::test {

// The module is <bundle>/Contents/x86_64-linux/<name>.so.
inline juce::File bundleOf(const char* modulePath)
{
    // The three steps up give x86_64-linux, then Contents, then the bundle.
    return juce::File(juce::String(modulePath)).getParentDirectory().getParentDirectory().getParentDirectory();
}

struct Loaded
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

inline Loaded load(const char* modulePath, double rate, int block)
{
    const juce::File bundle = bundleOf(modulePath);
    EXPECT_TRUE(bundle.getFileName().endsWith(".vst3")) << bundle.getFullPathName();
    EXPECT_TRUE(juce::File(juce::String(modulePath)).getParentDirectory().getFileName() == "x86_64-linux");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    Loaded loaded;
    // Zero or several types leave both members of the result empty, so the caller gets a null
    // instance.
    if (types.size() != 1)
    {
        ADD_FAILURE() << "types found in " << bundle.getFullPathName() << ": " << types.size();
        return loaded;
    }
    loaded.description = *types[0];
    juce::String error;
    loaded.instance = format.createInstanceFromDescription(loaded.description, rate, block, error);
    EXPECT_NE(loaded.instance, nullptr) << error;
    return loaded;
}

// The host's state format: the component state (the processor's blob) as base64 in XML.
inline juce::MemoryBlock hostStateFor(const std::string& blob)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(blob.data(), blob.size()).toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(state, data);
    return data;
}

inline std::string componentStateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock data;
    instance.getStateInformation(data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), static_cast<int>(data.getSize()));
    // Data that is not the host's XML, or lacks the component element, gives an empty string.
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return component.toString().toStdString();
}

inline void restore(juce::AudioPluginInstance& instance, const std::string& blob)
{
    const auto state = hostStateFor(blob);
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

} // namespace veskmurl::plugin::test
