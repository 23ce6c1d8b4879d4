// The page events of sample blocks: picking a file, a download, recordings, generated samples and
// the status reports. Loading goes through the processor's sample code; what the processor does
// not offer yet is refused with a log line and sends no status.
#include "BridgeEvents.h"

#include "PayloadFields.h"
#include "VeskMurlEditor.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {
namespace {

using namespace payload;

void logUnavailable(const char* what)
{
    logMessage(juce::String("page: ") + what + " is not available in this build");
}

} // namespace

void VeskMurlEditor::installSampleStatusListener() {}
void VeskMurlEditor::removeSampleStatusListener() {}

void VeskMurlEditor::handlePickFile(const juce::var&) { logUnavailable("picking a sample file"); }

void VeskMurlEditor::handleLoadUrl(const juce::var& p)
{
    const auto key = processor.blockKeyFor(readId(p, "stage"), readId(p, "id"));
    if (key.empty())
        return;
    const auto whole = toJson(p);
    auto objectOr = [&whole](const char* name) {
        const auto found = whole.is_object() ? whole.find(name) : whole.end();
        return whole.is_object() && found != whole.end() ? *found : nlohmann::json::object();
    };
    processor.getSampleSeam().loadFreesoundKey(key, objectOr("ref"), objectOr("display"),
                                               readDouble(p, "maxSeconds", 0.0));
}

void VeskMurlEditor::handleSamplesHello(const juce::var&) { logUnavailable("sample status reports"); }
void VeskMurlEditor::handleRecord(const juce::var&) { logUnavailable("recording"); }

void VeskMurlEditor::handleSampleData(const juce::var&) { logUnavailable("saving generated samples"); }
void VeskMurlEditor::handleReveal(const juce::var&) { logUnavailable("showing sample files"); }

} // namespace veskmurl::plugin
