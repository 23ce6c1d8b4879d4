#pragma once
// What the page-command code asks of the sample code: start a download into a block, restore a
// block's saved sample, attach the kept samples to the engines again. The processor calls these on
// the message thread. Until a sample loader is installed, RecordingSampleSeam stands in: it loads
// nothing, says so, and keeps the calls for tests to read.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace veskmurl::plugin {

/// The block params that name a block's sample reference and what the page shows of it.
inline constexpr const char* kSampleTrackKeys[] = { "track", "trackName", "user", "permalink" };

inline bool isSampleTrackKey(std::string_view name)
{
    for (const char* key : kSampleTrackKeys)
        if (name == key)
            return true;
    return false;
}

/// The block types that hold a sample or an impulse.
inline bool isSampleBlockType(std::string_view type)
{
    return type == "source.sample" || type == "source.granular" || type == "fx.convolver" || type == "source.recorder"
           || type == "source.sample-gen";
}

class SampleSeam
{
public:
    virtual ~SampleSeam() = default;

    /// Starts downloading `ref` into the block of sample key `key`; `display` holds the
    /// "trackName", "user" and "permalink" to show; `maxSeconds` 0 for no length limit.
    virtual void loadFreesoundKey(const std::string& key, const nlohmann::json& ref, const nlohmann::json& display,
                                  double maxSeconds) = 0;
    /// Loads the sample that `block` (a document block object) refers to into the block of `key`.
    virtual void restoreSample(const std::string& key, const nlohmann::json& block) = 0;
    /// Attaches every kept sample to the engine block its key names now.
    virtual void attachLoadedSamples() = 0;
    /// Whether `key` has a kept sample, a load under way or is marked missing.
    virtual bool isSampleKeyKnown(const std::string& key) const = 0;
    /// The built-in reference a new block of this type starts with, or null for none.
    virtual nlohmann::json defaultSampleRef(const std::string& typeId) const = 0;
};

/// Loads nothing: every call is recorded, no key ever becomes known, and a load is logged as not
/// done. Its default references are placeholders without a preview address, so nothing downloads.
class RecordingSampleSeam : public SampleSeam
{
public:
    struct Call
    {
        std::string method; // "loadFreesoundKey", "restoreSample" or "attachLoadedSamples"
        std::string key;
        nlohmann::json ref, display, block;
        double maxSeconds = 0.0;
    };

    void loadFreesoundKey(const std::string& key, const nlohmann::json& ref, const nlohmann::json& display,
                          double maxSeconds) override;
    void restoreSample(const std::string& key, const nlohmann::json& block) override;
    void attachLoadedSamples() override;
    bool isSampleKeyKnown(const std::string&) const override { return false; }
    nlohmann::json defaultSampleRef(const std::string& typeId) const override;

    const std::vector<Call>& getCalls() const noexcept { return calls; }
    void clear() { calls.clear(); }

private:
    std::vector<Call> calls;
};

} // namespace veskmurl::plugin
