#pragma once
// A prepared processor for the sample tests, with the statuses it reports, its document and the
// rendering of a played note.
#include "ServicesTestHome.h"
#include "processor_test_support.h"
#include "sample_test_support.h"

#include <veskmurl/Catalogue.h>

namespace veskmurl::plugin::test {

inline uint16_t typeNumber(std::string_view id)
{
    return VeskMurlProcessor::lookupBlockType(id).value();
}

struct SampleProcessor
{
    std::unique_ptr<VeskMurlProcessor> processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    std::vector<Json> statuses;

    /// With `audioInput` the (otherwise disabled) stereo input bus is on.
    explicit SampleProcessor(const Json& document = {}, bool audioInput = false)
    {
        if (audioInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::stereo());
            layout.outputBuses.add(juce::AudioChannelSet::stereo());
            EXPECT_TRUE(processor->setBusesLayout(layout));
        }
        processor->prepareToPlay(48000.0, 512);
        processor->setSampleStatusListener([this](const Json& status) { statuses.push_back(status); });
        if (!document.is_null())
            setState(*processor, document.dump());
    }

    VeskMurlProcessor* operator->() const { return processor.get(); }

    Json block(const std::string& key) const
    {
        const Json document = processor->getPatchDocument();
        const Json* found = VeskMurlProcessor::findBlockByKey(document, key);
        return found != nullptr ? *found : Json();
    }
    Json params(const std::string& key) const { return block(key).value("params", Json::object()); }
    Json refs() const { return processor->getPatchDocument().value("refs", Json::object()); }

    int32_t idOf(const std::string& key) const
    {
        for (const auto& [id, k] : processor->getBlockKeys())
            if (k == key)
                return id;
        return 0;
    }

    /// Waits until the kept sample of `key` has the track key `track`.
    bool waitForTrack(const std::string& key, const std::string& track)
    {
        return spinUntil([&] {
            const auto sample = processor->getKeptSample(key);
            return sample != nullptr && sample->key == track;
        });
    }

    /// Waits until no load of `key` is in flight.
    bool waitUntilSettled(const std::string& key)
    {
        return spinUntil([&] {
            const auto all = processor->getSampleStatuses();
            for (const auto& s : all)
                if (s["key"] == key)
                    return !s["loading"].get<bool>();
            return true;
        });
    }

    /// Plays note 60 on the host MIDI input and returns the peak of `blocks` rendered blocks.
    float playNotePeak(int blocks = 40)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
            buffer.clear();
            processor->processBlock(buffer, midi);
            peak = std::max(peak, buffer.getMagnitude(0, 0, 512));
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        buffer.clear();
        processor->processBlock(buffer, off);
        return peak;
    }
};

// Each test has a HOME of its own, so "~/Music/VeskMurl" starts empty.
struct TestHome
{
    ScratchFolder home;
    veskmurl::test::ScopedEnvironment environment { "HOME", home.folder.getFullPathName().toRawUTF8() };
    veskmurl::test::ScopedEnvironment noMusicDir { "XDG_MUSIC_DIR", nullptr };
    juce::File appChild(const char* name) const { return home["Music/VeskMurl"].getChildFile(name); }
    juce::Array<juce::File> files(const char* folder) const
    {
        return appChild(folder).findChildFiles(juce::File::findFiles, false, "*");
    }
};

/// A document of `blocks` with `refs`.
inline Json documentOf(Json blocks, Json refs = Json::object(), Json macros = Json::array())
{
    return { { "format", "veskmurl.patch" }, { "version", 2 }, { "seed", 1 }, { "blocks", std::move(blocks) },
             { "refs", std::move(refs) }, { "macros", std::move(macros) } };
}

inline Json fileRef(const juce::File& file)
{
    return { { "provider", "file" }, { "name", file.getFileName().toStdString() },
             { "path", file.getFullPathName().toStdString() } };
}

inline Json freesoundRef(int id, const juce::String& preview)
{
    return { { "provider", "freesound" }, { "id", id }, { "name", "sound " + std::to_string(id) },
             { "preview", preview.toStdString() }, { "username", "someone" } };
}

} // namespace veskmurl::plugin::test
