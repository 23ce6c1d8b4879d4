#pragma once
// The processor's sample bookkeeping: the loader, the kept samples by sample key, the keys that
// are missing or loading, the request counters that make stale results harmless, what is attached
// to which engine block, and the recording hand-over.
#include "LoadedSample.h"
#include "RecordingFifo.h"
#include "SampleLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace veskmurl::dsp {
class Engine;
}

namespace veskmurl::plugin {

/// What one kept sample is attached to now.
struct SampleAttachment
{
    const LoadedSample* sample = nullptr;
    dsp::Engine* engine = nullptr;
    int32_t blockId = 0;
};

/// Guarded by the processor's document lock; loads complete on the message thread.
struct SampleState
{
    std::map<std::string, SamplePtr> kept;
    std::set<std::string> missing, loading;
    std::map<std::string, int32_t> requestIds;
    std::map<std::string, SampleAttachment> attachments;
    std::function<void(const nlohmann::json&)> statusListener;
    std::unique_ptr<juce::FileChooser> fileChooser;
};

/// The recording of the processor's output into a block.
struct RecordingState
{
    std::atomic<bool> on { false };
    int32_t blockId = 0, stage = 0;  // message thread
    RecordingFifo fifo;              // audio thread pushes, message thread drains
    std::vector<float> left, right;  // message thread
};

} // namespace veskmurl::plugin
