// Host MIDI for the input.midi-controller blocks: one tracker per block (at most eight), matched
// to the top engine's blocks at every callback, each message applied at once. Audio thread only.
#include "VeskMurlProcessor.h"

#include <veskmurl/Catalogue.h>

namespace veskmurl::plugin {
namespace {

// The tracker's commands take effect at the frame of their MIDI event, after the queued page
// commands.
class TopEngineSink : public CommandSink
{
public:
    explicit TopEngineSink(dsp::Engine& engineToUse) : top(engineToUse) {}
    void apply(const dsp::Command& command) override
    {
        top.drainCommands();
        top.apply(command);
    }

private:
    dsp::Engine& top;
};

} // namespace

void VeskMurlProcessor::syncMidiControllerInputs(dsp::Engine& top)
{
    const auto& present = trackerLists[static_cast<size_t>(activeTrackerList)];
    auto& next = trackerLists[static_cast<size_t>(1 - activeTrackerList)];
    // Looked up here, not at static initialisation, which may run before the catalogue's own.
    const int mpeParam = dsp::findParamIndex(MidiControllerTracker::kBlockType, "mpe");
    const int bendRangeParam = dsp::findParamIndex(MidiControllerTracker::kBlockType, "bendRange");
    int count = 0;
    for (int slot = 0; slot < dsp::kMaxNodes && count < kMaxMidiControllers; ++slot)
    {
        const auto& node = top.nodes[slot];
        if (!node.inUse || node.type != MidiControllerTracker::kBlockType)
            continue;
        // A block keeps its channel state while its id lives; a new block starts afresh.
        MidiControllerTracker& tracker = next[static_cast<size_t>(count)];
        tracker = MidiControllerTracker(node.id);
        for (int i = 0; i < trackerCount; ++i)
            if (present[static_cast<size_t>(i)].getBlockId() == node.id)
            {
                tracker = present[static_cast<size_t>(i)];
                break;
            }
        tracker.refresh(mpeParam >= 0 && node.params[mpeParam] != 0.0,
                        bendRangeParam >= 0 ? node.params[bendRangeParam] : MidiControllerTracker::kDefaultMemberBendRange);
        ++count;
    }
    activeTrackerList = 1 - activeTrackerList;
    trackerCount = count;
}

void VeskMurlProcessor::handleMidiControllerMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    TopEngineSink sink(*engine);
    auto& trackers = trackerLists[static_cast<size_t>(activeTrackerList)];
    for (int i = 0; i < trackerCount; ++i)
        trackers[static_cast<size_t>(i)].handleMessage(status, data1, data2, -1, sink);
}

} // namespace veskmurl::plugin
