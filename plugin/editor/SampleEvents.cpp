// The page events of sample blocks: picking a file, a download, recordings, generated samples and
// the status reports. The work is the processor's sample code; these only read the fields.
#include "BridgeEvents.h"

#include "PayloadFields.h"
#include "VeskMurlEditor.h"
#include "../processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {

using namespace payload;

void VeskMurlEditor::installSampleStatusListener()
{
    processor.setSampleStatusListener([this](const nlohmann::json& status) { sendSampleStatus(status); });
}

void VeskMurlEditor::removeSampleStatusListener()
{
    processor.setSampleStatusListener({});
}

void VeskMurlEditor::handlePickFile(const juce::var& p)
{
    processor.pickFile(readId(p, "id"), readId(p, "stage"));
}

void VeskMurlEditor::handleLoadUrl(const juce::var& p)
{
    const auto whole = toJson(p);
    auto objectOr = [&whole](const char* name) {
        const auto found = whole.is_object() ? whole.find(name) : whole.end();
        return whole.is_object() && found != whole.end() ? *found : nlohmann::json::object();
    };
    processor.loadFreesoundIntoBlock(readId(p, "id"), objectOr("ref"), objectOr("display"),
                                     readDouble(p, "maxSeconds", 0.0), readId(p, "stage"));
}

void VeskMurlEditor::handleSamplesHello(const juce::var&)
{
    const auto statuses = processor.getSampleStatuses();
    if (statuses.is_array())
        for (const auto& status : statuses)
            sendSampleStatus(status);
}

void VeskMurlEditor::handleRecord(const juce::var& p)
{
    processor.setRecording(readInt(p, "id", 0), readFlag(p, "on", false), readInt(p, "stage", 0));
}

void VeskMurlEditor::handleSampleData(const juce::var& p)
{
    // Each element read as a double and kept as a float; no list, no samples.
    std::vector<float> samples;
    if (const auto* data = p.getProperty("data", juce::var()).getArray())
    {
        samples.reserve(static_cast<size_t>(data->size()));
        for (const auto& value : *data)
            samples.push_back(static_cast<float>(static_cast<double>(value)));
    }
    processor.saveSampleGen(readInt(p, "id", 0), std::move(samples), readDouble(p, "sampleRate", 44100.0),
                            readInt(p, "stage", 0));
}

void VeskMurlEditor::handleReveal(const juce::var& p)
{
    processor.revealSampleFile(readInt(p, "id", 0), readInt(p, "stage", 0));
}

} // namespace veskmurl::plugin
