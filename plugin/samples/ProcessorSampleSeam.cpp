/*
 * Adapts the processor to the SampleSeam interface by forwarding calls to it, so the state and its
 * locking stay in the processor. Only the default reference comes from elsewhere, a free function
 * that needs no processor. The adapter holds a plain reference, so the processor must outlive it.
 */
#include "ProcessorSampleSeam.h"

#include "DefaultSampleRefs.h"
#include "processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {
namespace {

class ProcessorSampleSeam : public SampleSeam
{
public:
    explicit ProcessorSampleSeam(VeskMurlProcessor& owner) : processor(owner) {}

    void loadFreesoundKey(const std::string& key, const nlohmann::json& ref, const nlohmann::json& display,
                          double maxSeconds) override
    {
        processor.loadFreesoundKey(key, ref, display, maxSeconds);
    }
    void restoreSample(const std::string& key, const nlohmann::json& block) override { processor.restoreSample(key, block); }
    void attachLoadedSamples() override { processor.attachLoadedSamples(); }
    bool isSampleKeyKnown(const std::string& key) const override { return processor.isSampleKeyKnown(key); }
    // The namespace is needed: the bare name would find this method and call itself.
    nlohmann::json defaultSampleRef(const std::string& typeId) const override { return plugin::defaultSampleRef(typeId); }

private:
    VeskMurlProcessor& processor;
};

} // namespace

std::unique_ptr<SampleSeam> makeProcessorSampleSeam(VeskMurlProcessor& processor)
{
    return std::make_unique<ProcessorSampleSeam>(processor);
}

} // namespace veskmurl::plugin
