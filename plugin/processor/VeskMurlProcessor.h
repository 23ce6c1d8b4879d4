#pragma once
// The one audio processor of every deliverable (standalone application, VST3 instrument, VST3
// effect). It owns the patch document and the engines, feeds the engine host audio, transport,
// MIDI and the eight parameters, publishes snapshots for the editor and keeps the host state.
//
// Threads: the host (or the standalone player) calls processBlock on its audio thread with the
// callback lock held; prepareToPlay and the state calls may come on a host thread; everything the
// editor calls runs on the message thread. Engine swaps happen between suspendProcessing(true)
// and the restoring call, which take the callback lock. The document, the key maps and the stage
// registry are guarded by documentLock, which is never taken on the audio thread and is always
// taken before the callback lock.
#include "BuildVariant.h"
#include "EngineSnapshot.h"
#include "MidiControllerTracker.h"
#include "MurlParameter.h"
#include "PatchMerge.h"
#include "PluginState.h"
#include "SampleSeam.h"
#include "SnapshotTripleBuffer.h"
#include "StageEngineRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <veskmurl/Engine.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veskmurl::plugin {

/// A host-parameter target: one parameter of one top-level block.
struct AutomationSlot
{
    bool enabled = false;
    int32_t blockId = 0;
    uint16_t blockType = 0;
    uint8_t paramIndex = 0;
    float lastValue = -1.0f; // host value last pushed; -1 so that the first push goes through
    int32_t cc = -1;         // MIDI controller driving the slot, -1 for none
};

/// A block parameter the native side changed, queued for the page.
struct PendingParamChange
{
    int32_t blockId = 0;
    std::string param;
    double value = 0.0;
};

class VeskMurlProcessor : public juce::AudioProcessor, public juce::AsyncUpdater
{
public:
    VeskMurlProcessor();
    ~VeskMurlProcessor() override;

    static BusesProperties createBusesProperties();

    // ---- juce::AudioProcessor -----------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    /// The document's "meta" "title" when it is a non-empty text, else "Default".
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ---- juce::AsyncUpdater: completes MIDI learn on the message thread ----------------------
    void handleAsyncUpdate() override;

    // ---- Called by the editor (message thread) ---------------------------------------------------
    /// Opens (open = true) or inserts a patch into the document, then rebuilds the engine.
    void applyPatch(const Json& patch, bool open);
    /// Renders the engine for the time since the last call when processBlock has not run for
    /// 250 ms, so the stage keeps moving while the host is stopped. Called at every editor tick.
    void renderWhenHostIdle();
    /// 0 off, 1 on, 2 world power follows the host transport.
    void setPowerMode(int mode);
    /// The newest published snapshot, or null when none was published since the last take.
    const EngineSnapshot* takeSnapshot() { return snapshots.take(); }
    /// Writes toggle flips seen in a taken snapshot back into the document and the page queue.
    void syncToggleStates(const EngineSnapshot& snapshot);
    /// Writes the automated parameter values into the document.
    void flushAutomationValues();
    /// Maps host parameter `slot` (1 to 8) to parameter `param` of top-level block `blockId`; a slot
    /// outside 1 to 8 only removes that block parameter's mapping.
    void setAutomation(int slot, int32_t blockId, const std::string& param);
    /// Arms MIDI learn for slot 1 to 8 (0 disarms): the next control change is learned for it.
    /// The audio thread records the learn; a message-thread timer (or handleAsyncUpdate) completes it.
    void setMidiLearnSlot(int slot) { midiLearnSlot.exchange(slot); }
    /// Called with (slot, cc) on the message thread when a learn completes; empty to remove.
    void setCcLearnedListener(std::function<void(int slot, int cc)> listener);
    /// Shows the inner engine of stage block `stage` in the snapshots (made on demand), or the top
    /// level for 0 or a block that cannot hold one.
    void setStageView(uint32_t stage);
    /// The inner engine of a stage block, made and attached on demand; null without a top engine
    /// or when the block is no stage. Message thread.
    dsp::Engine* stageEngineFor(uint32_t stage);
    /// The document as compact JSON text (automated values written into it first).
    std::string getPatchText();

    // ---- Page commands and document edits (message thread) ------------------------------------
    /// Applies a `vm_commands` batch: each command goes to the top engine or a stage's inner
    /// engine, and top-level edits are mirrored into the document. A malformed element is skipped
    /// with a log line; the rest of the batch still applies.
    void applyUiCommands(const Json& commands);
    /// Takes the page's stage contents ("macros"), keeping the sample references of blocks the
    /// page sent without them, and restores the samples of new stage blocks.
    void setMacros(const Json& macros);
    /// Stores the page's top-level view when it is an object with "zoom".
    void setView(const Json& view);
    /// Per stage block key, the inner block keys and their inner engine ids (for `vm_patch`).
    Json getInnerBlockIds() const;
    /// Sample key of a block: its key at the top level (stage 0), else "<stage key>/<inner key>";
    /// empty when unknown.
    std::string blockKeyFor(uint32_t stage, uint32_t id) const;

    /// Where a sample key lives now: its engine (null when it cannot be resolved), its block id
    /// there and the stage block id (0 at the top level).
    struct ResolvedBlock
    {
        dsp::Engine* engine = nullptr;
        int32_t blockId = 0;
        uint32_t stage = 0;
    };
    ResolvedBlock resolveBlockKey(const std::string& key) const;
    /// The block object of a sample key inside `document`, or null.
    static Json* findBlockByKey(Json& document, const std::string& key);
    static const Json* findBlockByKey(const Json& document, const std::string& key);
    /// (sample key, copy of the block) for every sample-capable block inside a stage.
    std::vector<std::pair<std::string, Json>> collectMacroSampleBlocks() const;
    /// The type number of a catalogue type id (exact match), or nothing.
    static std::optional<uint16_t> lookupBlockType(std::string_view typeId);
    /// Sets (or adds) one top-level entry of the document, such as "labels" or "connectionOrder".
    void setDocumentEntry(const std::string& name, Json value);
    /// Removes one top-level entry of the document; a missing entry is no error.
    void eraseDocumentEntry(const std::string& name);
    /// Sends a NoteOff for every note the page's computer keyboard holds, then forgets them.
    void releaseKeyboardNotes();
    /// The notes held on the computer-keyboard block: bit n of word n / 64.
    std::array<uint64_t, 2> getHeldKeyboardNotes() const;

    /// The sample code the page commands call (a recorder that loads nothing until replaced).
    void setSampleSeam(std::unique_ptr<SampleSeam> seam);
    SampleSeam& getSampleSeam() const { return *sampleSeam; }
    /// Empties and returns the queue of native parameter changes for the page.
    std::vector<PendingParamChange> takePendingParamChanges();

    // ---- Read-only views (any thread) ------------------------------------------------------------
    Json getPatchDocument() const;
    std::map<int32_t, std::string> getBlockKeys() const;
    std::map<uint32_t, StageEngineRegistry::KeyMap> getInnerKeys() const;
    int getPowerMode() const noexcept { return powerMode.load(); }
    bool isHostPlaying() const noexcept { return hostPlaying.load(); }
    uint64_t getSnapshotSequence() const noexcept { return snapshotSequence.load(); }
    uint32_t getStageView() const noexcept { return stageView.load(); }
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    int getFramesPerUiFrame() const noexcept { return framesPerUiFrame; }
    MurlParameter& getMurlParameter(int index) const { return *parameters[static_cast<size_t>(index)]; }

    /// The millisecond clock of the callback and idle-render timing (tests replace it).
    using Clock = std::function<double()>;
    void setClock(Clock clock);

    /// The MIDI controller trackers of the last callback; only while nothing renders (tests).
    int getMidiControllerCount() const noexcept { return trackerCount; }
    const MidiControllerTracker& getMidiController(int index) const
    {
        return trackerLists[static_cast<size_t>(activeTrackerList)][static_cast<size_t>(index)];
    }

    /// The top engine, for the processor's own tests and benchmarks; only while nothing renders.
    dsp::Engine* getTopEngine() const noexcept { return engine.get(); }

private:
    void rebuildEngine();
    void rebuildAutomation();
    void syncMidiControllerInputs(dsp::Engine& top);
    void handleMidiControllerMessage(uint8_t status, uint8_t data1, uint8_t data2);
    bool applyStageCommand(const dsp::Command& command, uint32_t stage, const std::string& key);
    void trackKeyboardNote(const dsp::Command& command);
    void mirrorTopLevelCommand(const dsp::Command& command, const std::string& key, const Json& element);
    void pushAutomationValue(int slot, float value);
    void queueParamChange(int32_t blockId, const std::string& param, double value);
    void renderRange(juce::AudioBuffer<float>& buffer, int start, int end);
    void followTransport();
    void followPowerMode();
    void handleMidiEvent(const juce::MidiMessageMetadata& event);
    void applyNow(const dsp::Command& command);
    void publishSnapshot();
    void refreshEditorPage();
    void logLine(const juce::String& text) const;

    // ---- MIDI learn and automation ---------------------------------------------------------------
    std::function<void(int slot, int cc)> ccLearnedListener;
    std::atomic<int32_t> midiLearnSlot { 0 }, learnedSlot { 0 }, learnedCc { -1 };
    std::array<AutomationSlot, kMurlParameterCount> automationSlots {};
    std::array<double, kMurlParameterCount> automationValues {};
    std::array<std::atomic<bool>, kMurlParameterCount> automationDirty {};
    std::vector<PendingParamChange> pendingParamChanges;
    std::map<int32_t, bool> toggleStates;
    std::array<MurlParameter*, kMurlParameterCount> parameters {};

    // Completes a learn the audio thread recorded: it never posts a message itself.
    struct LearnWatch : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override
        {
            if (onTick)
                onTick();
        }
    };
    LearnWatch learnWatch;

    // ---- Document, keys and engines (documentLock) -------------------------------------------
    juce::CriticalSection documentLock;
    Json patchDocument;
    std::map<int32_t, std::string> blockKeys;
    std::unique_ptr<dsp::Engine> engine;
    StageEngineRegistry stageEngines;
    uint64_t seed = 1;
    std::atomic<uint32_t> stageView { 0 };
    std::array<uint64_t, 2> heldKeyboardNotes {}; // message thread
    std::unique_ptr<SampleSeam> sampleSeam;

    // ---- MIDI controller blocks (audio thread) -------------------------------------------------
    // Two preallocated lists: each callback's refresh copies the trackers from one into the other.
    static constexpr int kMaxMidiControllers = 8;
    std::array<std::array<MidiControllerTracker, kMaxMidiControllers>, 2> trackerLists {};
    int activeTrackerList = 0;
    int trackerCount = 0;

    // ---- Host transport (audio thread, except the atomics) ---------------------------------
    double lastTempo = 0.0;
    bool transportPlaying = false;
    std::atomic<int> powerMode { 1 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> powerModeChanged { false };
    int lastWorldPower = -1;

    // ---- Sizes from prepareToPlay ----------------------------------------------------------------
    std::atomic<double> sampleRate { 0.0 };
    int framesSinceSnapshot = 0;
    int framesPerUiFrame = 735; // 44.1 kHz / 60 until prepareToPlay knows the rate
    std::atomic<uint64_t> snapshotSequence { 0 };

    // ---- Callback timing and buffers -----------------------------------------------------------
    std::atomic<double> lastProcessTime { 0.0 };
    double lastIdleTime = 0.0;
    juce::AudioBuffer<float> idleBuffer, bypassBuffer;
    SnapshotTripleBuffer snapshots;
    std::vector<float> scratch;
    Clock clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE(VeskMurlProcessor)
    juce::WeakReference<VeskMurlProcessor> selfReference; // made once, so other threads only copy it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeskMurlProcessor)
};

} // namespace veskmurl::plugin
