/*
 * Stands in where no sample loader exists: requests are appended to calls in the order they
 * arrive, and nothing is loaded. Fields a request does not use are recorded empty or as 0. The two
 * requests that name a block also write a log line.
 */
#include "SampleSeam.h"

#include "Log.h"

namespace veskmurl::plugin {

void RecordingSampleSeam::loadFreesoundKey(const std::string& key, const nlohmann::json& ref,
                                           const nlohmann::json& display, double maxSeconds)
{
    logMessage("samples: " + juce::String(key) + " not loaded (no sample loader)");
    calls.push_back({ "loadFreesoundKey", key, ref, display, {}, maxSeconds });
}

void RecordingSampleSeam::restoreSample(const std::string& key, const nlohmann::json& block)
{
    logMessage("samples: " + juce::String(key) + " not restored (no sample loader)");
    calls.push_back({ "restoreSample", key, {}, {}, block, 0.0 });
}

void RecordingSampleSeam::attachLoadedSamples()
{
    calls.push_back({ "attachLoadedSamples", {}, {}, {}, {}, 0.0 });
}

nlohmann::json RecordingSampleSeam::defaultSampleRef(const std::string& typeId) const
{
    if (typeId == "source.sample")
        return { { "provider", "freesound" }, { "id", 223835 }, { "name", "[Synth] ambient key" } };
    if (typeId == "source.granular")
        return { { "provider", "freesound" }, { "id", 191167 }, { "name", "Piano drone" } };
    // A null result fails the is_object test in mirrorTopLevelCommand, so blocks of other types
    // start without a sample request.
    return nullptr;
}

} // namespace veskmurl::plugin
