#pragma once
// The sound engine of one patch level: command ring, block nodes, connection graph, chains,
// simulation state and every pool and buffer rendering needs. Built once from an EngineConfig on
// the heap (64-byte aligned, owned through a pointer); it never allocates afterwards.
//
// Not thread-safe: every member function runs on one thread at a time (the rendering thread, or a
// thread that has rendering suspended). The one exception is `push`, which one producer thread may
// call while another thread renders.
#include "dsp/Convolution.h"
#include "dsp/Envelope.h"
#include "dsp/MasterCompressor.h"
#include "dsp/Wavetable.h"
#include "engine/ChainTable.h"
#include "engine/ConnectionGraph.h"
#include "engine/DelayPool.h"
#include "engine/ExportRecords.h"
#include "engine/Node.h"
#include "engine/SampleView.h"
#include "engine/SlotSet.h"
#include "sim/Beam.h"
#include "sim/Particle.h"
#include "sim/TickScratch.h"
#include "veskmurl/Command.h"
#include "veskmurl/Maths.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace veskmurl::dsp {

class Engine;

struct EngineConfig
{
    int32_t sampleRate = 48000;     // Hz; 8,000 to 384,000 (Engine::create refuses others)
    uint64_t seed = 0;              // the patch seed
    bool masterCompressor = true;   // honoured only when `inner` is false
    bool microphoneFollowsInput = false;
    bool inner = false;             // renders the contents of one stage block
    const Engine* parent = nullptr; // top engine whose shared banks an inner engine reuses
};

constexpr int kCommandRingSize = 1024;
constexpr int kEventLogSize = 65536;
constexpr int kBusFrames = 1024; // the longest slice
constexpr int kBusCount = 8;
constexpr int kStageSlots = 8;
constexpr int kListenerTaps = 8;
constexpr int kStageNotesPerSlot = 32;
constexpr int kPairScratch = 4096;
constexpr int32_t kMinSampleRate = 8000;
constexpr int32_t kMaxSampleRate = 384000;

/// Bus indices (Engine::buses).
enum Bus : int
{
    ChainLeft = 0,
    ChainRight = 1,
    MasterLeft = 2,
    MasterRight = 3,
    LivePartLeft = 4,
    LivePartRight = 5,
    LiveLeft = 6,
    LiveRight = 7,
};

/// Dry and wet gains of an equal-power mix; mix is clamped to 0..1. Any thread, no allocation.
void equalPowerGains(double gains[2], double mix);

// ---- Effect renderers (dsp/effects/) ------------------------------------------------------------
// Each processes the two chain buffers of one chain in place for one slice (at most 1,024 frames),
// from the state the refresh derived. Audio thread; never allocate. The delay effects do nothing
// when the block holds no pool instance (their first line has length 0).

void renderEq(EqState& state, float* left, float* right, int32_t frames);
/// fx.filter: both sections, then the output gain when it is not exactly 1.
void renderFilter(FilterState& state, float* left, float* right, int32_t frames);
void renderAutoWah(AutoWahState& state, float* left, float* right, int32_t frames);
void renderChomp(ChompState& state, float* left, float* right, int32_t frames);
void renderBitCrusher(const BitCrusherState& state, float* left, float* right, int32_t frames);
void renderChopper(ChopperState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
void renderPhaser(PhaserState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
void renderVolume(const VolumeState& state, float* left, float* right, int32_t frames);
void renderChorus(ChorusState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
void renderReverb(ReverbState& state, float* left, float* right, int32_t frames);
void renderStereoDelay(StereoDelayState& state, float* left, float* right, int32_t frames);
void renderPitchShifter(PitchShifterState& state, float* left, float* right, int32_t frames,
                        const WavetableBank* bank);

// ---- Refresh helpers (dsp/refresh/) -------------------------------------------------------------

/// Sets the reverb's eight damping low-passes to 100 + 7900 sqrt(max(0, dampening)) Hz at
/// `sampleRate`. Any thread that owns the engine; no allocation.
void setDampingFilters(ReverbState& state, double dampening, double sampleRate);
/// Designs sections k and k + 1 alike (the fx.filter pair).
void setFilterPair(BiquadSection* sections, int k, int type, double frequency, double q, double gainDb,
                   double sampleRate);
/// Designs sections k and k + 4 alike (an equaliser band, left and right).
void setEqualiserPair(BiquadSection* sections, int k, int type, double frequency, double q, double gainDb,
                      double sampleRate);

class alignas(64) Engine
{
public:
    /// True for a finite rate of 8,000 to 384,000 Hz.
    static bool supportsSampleRate(double hz);

    /// Builds an engine (allocates several megabytes; message thread). Null when the
    /// configuration is refused: an unsupported sample rate, or a parent of another rate.
    static std::unique_ptr<Engine> create(const EngineConfig& config);

    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Blocks and resources -------------------------------------------------------------

    /// Slot of the block with this id, or -1 (also for id 0).
    int findSlot(int32_t id) const;
    /// Inner engine bound to the stage block with this id, or null.
    Engine* findInner(int32_t id) const;
    /// True when the block with this id is a stage that holds a stage slot of this (top) engine,
    /// the only kind of block attachInner binds. Checked before an inner engine is built.
    bool canHoldInner(int32_t id) const;
    /// Frames by which the output lags the rendered sound (the output compressor's look-ahead).
    int32_t outputLatencyFrames() const;
    /// Claims the pool instance a newly added block needs (AddBlock only).
    void allocateResources(Node& node, int slot);
    /// Returns the block's pool instance (RemoveBlock only). A convolver or delay-line instance
    /// is free again once clearReleasedInstances has zeroed it.
    void releaseResources(Node& node);
    /// Zeroes the next slice of released instances (once per tick); blocks waiting for an
    /// instance take the ones that become free.
    void clearReleasedInstances();
    /// Gives free instances to blocks in use that hold none, in the order they were added.
    void claimWaitingInstances();
    /// Binds an inner engine to a stage block (null unbinds). Only while nothing renders either
    /// engine. False, with nothing changed, when the binding is refused.
    bool attachInner(int32_t stageId, Engine* inner);
    /// Gives a sample or impulse to a block. The engine keeps the pointers: the caller keeps the
    /// audio alive and unchanged while attached. Only while nothing renders; never allocates.
    bool attachSample(int32_t id, const SampleView& view);

    // ---- Commands and events --------------------------------------------------------------

    /// Producer side: queues a command; false (command dropped) when the ring is full.
    /// Lock-free, no allocation.
    bool push(const Command& command);
    /// Consumer side: applies the queued commands that are due, in push order.
    void drainCommands();
    /// Applies one command at once (rendering thread). Malformed commands are ignored.
    void apply(const Command& command);
    /// Appends an event at the current sample and tick, or counts it as dropped when full.
    void logEvent(EventType type, int32_t block, int32_t other);

    // ---- Connections and chains -----------------------------------------------------------

    /// True when the blocks in slots a and b lie within the receiving block's catchment and
    /// their kinds allow the link.
    bool withinCatchment(int a, int b) const;
    /// Recomputes the connections of one slot; true when any changed.
    bool updateAdjacency(int slot);
    /// After a slot's row was recomputed: events against the saved row, chains, power, sources.
    void relinkNode(int slot, const uint64_t (&savedRow)[ConnectionGraph::kWordsPerRow]);
    /// Moves a connected pair after every connection made so far; false when a == b or not
    /// connected.
    bool setConnectionOrder(int a, int b);
    /// Builds the chains of the blocks in use into `table`.
    void buildChains(ChainTable& table) const;
    /// Writes connected pairs as two block ids each, oldest connection first; returns the number
    /// of pairs (at most min(capacity, 4096)).
    int exportConnections(int32_t* pairs, int capacity);
    /// Writes the playheads of sample-playing voices and active grains, in activeSlots order (at
    /// most `capacity`); returns the count. No allocation.
    int exportPlayheads(Playhead* records, int capacity) const;
    /// Writes one readout record per monitored block, in activeSlots order (at most `capacity`);
    /// returns the count. No allocation.
    int exportMonitors(MonitorRecord* records, int capacity) const;

    // ---- Rendering ------------------------------------------------------------------------

    /// Renders `frames` frames into the output buffers (overwritten); inputs may be null.
    /// Rendering thread; never allocates, locks or blocks.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames);
    /// Sample at which tick k falls on the current timeline.
    int64_t sampleOfTick(int32_t k) const;
    /// Moves on to the next tick (wrapping), re-anchoring the timeline after long runs.
    void advanceTick();
    /// One slice of at most 1,024 frames between two ticks and within one fade phase.
    void renderSlice(float* outLeft, float* outRight, int32_t frames);
    /// Ends a fade-out: previous = current, current = pending; fades in what changed.
    void swapChains();
    /// Updates the level of every sound-laser that owns a listener tap.
    void measureListeners(int32_t frames);
    // ---- Simulation (sim/) ----------------------------------------------------------------

    /// One simulation step at the current tick (rendering thread).
    void simulateTick();
    /// Recomputes every block's power input count.
    void recountPower();
    /// Transport jump to `beat` (Tempo with restart).
    void restartTransport(double beat);
    /// Removes the beam hits of a laser or sound-laser.
    void clearBeamHits(int slot);
    /// The power.chance draw: consumes one draw of the node's generator.
    bool rollChance(Node& node);
    /// A command set parameter `param` of a block: the LFO that drives it moves around `value`.
    void setLfoBase(int slot, int param, double value);

    // ---- Notes (notes/) -------------------------------------------------------------------

    /// NoteOn and NoteOff: addressing, forwarding into stages, voices.
    void noteOnOff(const Command& command);
    /// Bend, pressure and slide of held notes.
    void noteExpression(const Command& command);
    /// A note-driven source turns its note list into the notes that sound.
    void retriggerNotes(int slot, bool trigger, bool keep);
    /// Re-evaluates a source after its connections or parameters changed.
    void resolveSource(int slot);
    /// Releases notes forwarded into stages whose controller is no longer connected.
    void releaseStaleStageNotes();
    /// The source plays through its note list (as last decided by resolveSource).
    bool isNoteDriven(int slot) const;

    // The rest of notes/ and mod/ (LFOs, the arpeggiator clock). Rendering thread, inside a
    // command or simulateTick; none of these allocates. Slots are node slots of blocks in use;
    // notes are MIDI numbers (-1 = the source's base pitch), offsets and bends semitones, glide
    // times seconds, controller ids block ids (0 = power).

    /// Passes a note command from controller `controllerSlot` into the inner engine of the
    /// source.stage in `stageSlot`, remembering the note it sent so NoteOff and expressions match.
    void forwardToStage(int stageSlot, int controllerSlot, const Command& command);
    /// Starts (or takes over) a voice of a source for a note; `polyphonic` false plays it on the
    /// power voice with the held-note stack.
    void startVoice(int slot, int32_t controller, int32_t note, bool polyphonic, double glideSeconds,
                    bool useEnvelope, int32_t channel, double offset);
    /// Releases the voices playing a note; a monophonic voice falls back to the newest held note.
    void releaseVoice(int slot, int32_t controller, int32_t note, int32_t channel);
    /// Ends one voice: its envelope releases from the present level.
    void endVoice(int slot, int voice);
    /// Adds or removes a note in the note list of a note-driven source and replays the list.
    void updateNoteList(int slot, int controllerSlot, int32_t note, int32_t channel, bool on);
    /// A source was powered again while sounding: its notes or its power voice start anew.
    void retriggerSource(int slot);
    /// Sets a voice's frequency (tone, wavetable; Hz) or playback ratio (sample types, granular),
    /// gliding linearly over `glideSeconds` when the voice already has a pitch.
    void notePitch(int slot, int voice, double glideSeconds);
    /// Re-binds a tone or wavetable voice's oscillator to its current frequency.
    void setupOscillator(int slot, int voice);
    /// Semitones: the sum of lround(transpose) x 12 over the controllers connected to the block.
    int32_t controllerTranspose(int slot) const;
    /// A note drawn by the fx.random-note in `randomSlot` (one draw of its generator), or `note`
    /// when all its weights are 0.
    int32_t pickRandomNote(int randomSlot, int32_t note);
    bool isPolyphonicController(int controllerSlot) const;
    bool controllerKeysSetPitch(int controllerSlot) const;
    /// The random-note, chord and arpeggiator of the slot's newest chain (the last of each type).
    NoteModifiers findNoteModifiers(int slot) const;
    /// The envelope a voice of the source starts with: the last fx.envelope of its chain.
    EnvelopeTimes envelopeOf(int slot) const;
    /// Marks whether any active voice of the block plays a controller's note.
    void updateControllerHeld(int slot);
    /// Moves the parameters that fx.lfo blocks target, in host 0..1 terms (first tick step).
    void applyLfos();
    /// Clocks the arpeggiators of note-driven sources (last tick step before the beat advances).
    void stepArpeggiators();

    // ---- Signal processing (dsp/) ---------------------------------------------------------

    /// Derives the node's DSP state from its parameters (its `changedParam` names the one that
    /// changed, 255 for all).
    void refreshNode(int slot);
    /// Renders chain `chain` of the current table into the chain buses for `frames` frames and
    /// sets `liveInputUsed` when the chain carries live input.
    void renderChain(int chain, int32_t frames);
    /// Adds the engine input at the slice offset, times the block's `gain`, into the live part
    /// (clearing it at the chain's first live source). Audio thread; no allocation.
    void renderAudioIn(const Node& node, int32_t frames);
    /// source.granular: grains of the attached sample, played by the newest sounding voice.
    void renderGranular(Node& node, int32_t frames);
    /// fx.convolver: convolves the chain buffers in place with `kernel`, mixed by the linear
    /// dry and wet gains. Audio thread; no allocation.
    void renderConvolver(ConvolverState& state, const ConvolutionKernel& kernel, float* left, float* right,
                         int32_t frames, double dry, double wet);

    // ---- Simulation: power, logic, emitters, particles and lasers --------------------------
    // Rendering thread, inside simulateTick or a command; none of these allocates. Slots are
    // node slots of blocks in use; ticks are numbers of 1/240 s.

    /// Starts, stops and retriggers the audio sources whose power changed.
    void updateSources();
    /// Powers the receivers of a power.pulse for one pulse length (at least one tick).
    void schedulePulse(int slot);
    /// The reaction of a toggle, pulse, counter or chance block to a hit; other types ignore it.
    void triggerLogic(int slot);
    /// Steps a power.counter and returns its new output, 0 or 1.
    int advanceCounter(int slot);
    /// A particle hit on a source, laser or logic block: powers it for 36 ticks or triggers it.
    void hitBlock(int slot);
    /// A hit on a power.power that is cut by hits: it gives no power for 36 ticks.
    void cutPower(int slot);
    /// True for a power.gate that lets particles and beams through now.
    bool gateOpen(int slot) const;
    /// Called just before a new power deadline is appended to a receiver.
    void requestRefire(int slot);
    /// True when the world plays and the stage block keeps its inner particles while stopped.
    bool stageKeepsParticles(int slot) const;
    /// Power input count + deadlines + beam hits + pressed (+ the controller note flag of
    /// emitters and lasers).
    int32_t powerSum(int slot) const;
    /// An emitter or laser that the world lets work and that is self-powered or has power.
    bool powerSourceOn(int slot) const;
    /// Creates one particle at an emitter; dropped when 4,096 exist.
    void spawnParticle(int slot);
    /// Casts every laser and sound-laser beam and updates the blocks they touch.
    void updateLasers();
    /// Traces one beam from the laser in `slot` with its prism branches (at most 64 rays),
    /// appends its segments to the beam pool and fills `hits` with the blocks it touches;
    /// `firstFraction` is the part of `length` (grid units) the first segment covers.
    void castLasers(int slot, double angleDegrees, double length, SlotSet& hits, double& firstFraction);

    // ---- State, in layout order -----------------------------------------------------------

    double stageInGlide = 0.05;  // seconds, notes arriving through input.stage-in
    int64_t anchorSample = 0;
    int32_t anchorTick = 0;
    int32_t sampleRate = 48000;
    double positionSmoothing = 0.0; // one-pole coefficient of 5 ms
    Pcg32 rng;
    int64_t now = 0;              // sample time of the next frame
    int32_t tick = 0;             // number of the next simulation tick
    double tempo = 120.0;
    bool playing = true;
    double beatAtTick = 0.0;
    uint64_t nextSerial = 1;
    Command commandRing[kCommandRingSize];
    alignas(64) std::atomic<uint64_t> writeCount { 0 };
    alignas(64) std::atomic<uint64_t> readCount { 0 };
    alignas(64) Node nodes[kMaxNodes];
    uint16_t activeSlots[kMaxNodes] {};
    int32_t activeCount = 0;
    ConnectionGraph graph;
    uint64_t pairScratch[kPairScratch] {};
    ChainTable pendingChains;
    Particle particles[kMaxParticles];
    int32_t particleCount = 0;
    EngineEvent events[kEventLogSize];
    int32_t eventCount = 0;
    uint64_t droppedEvents = 0;
    uint64_t seed = 0;
    float buses[kBusCount][kBusFrames] {};
    bool liveInputUsed = false;
    double modulation[kBusFrames] {};
    DelayPool reverbPool, stereoDelayPool, chorusPool, pitchShifterPool;
    std::vector<ConvolverState> convolverStates;
    std::vector<ConvolutionKernel> convolverKernels;
    std::vector<int16_t> convolverOwners;
    std::shared_ptr<const ConvolutionKernel> defaultKernel;
    std::vector<MasterCompressor> compressors;
    std::vector<int16_t> compressorOwners;
    std::vector<float> listenerTapBuffers; // kListenerTaps x kBusFrames
    int16_t listenerTapOwners[kListenerTaps];
    double listenerDecay = 0.0;             // per-sample decay of 50 ms
    ChainTable currentChains, previousChains;
    uint8_t fadeState = 0;                  // 0 none, 1 fading out, 2 fading in
    int32_t fadePosition = 0;
    int32_t fadeLength = 1;
    bool chainsChanged = false;
    SlotSet fadeMask;                       // chains of the current table being faded
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    int32_t inputOffset = 0;
    MasterCompressor outputCompressor;
    std::shared_ptr<const TableBank> tableBank;
    std::shared_ptr<const WavetableBank> wavetableBank;
    Engine* innerEngines[kStageSlots] {};
    int16_t stageSlotOwners[kStageSlots];
    int64_t stageNotes[kStageSlots][kStageNotesPerSlot] {};
    int32_t stageNoteCounts[kStageSlots] {};
    std::vector<float> innerOutput;         // top engines: kStageSlots x 2 x kBusFrames
    float stageMix[2][kBusFrames] {};
    bool stageMixReady = false;
    bool isInner = false;
    bool compressorActive = false;
    bool microphoneFollowsInput = false;
    double masterGain = 0.25;
    Beam beams[kMaxBeams];
    int32_t beamCount = 0;

    // Note routing into input.stage-in blocks, set by the outer engine when it forwards a note.
    uint8_t stageInPolyphonic = 1;
    uint8_t stageInKeysSetPitch = 0;
    uint8_t arpeggiatorStep = 0; // set while the arpeggiator clock replays a source
    TickScratch tickScratch;

    // Released convolver and delay-line instances being zeroed (owner kClearingOwner).
    static constexpr int16_t kClearingOwner = -2;
    struct InstanceClearing
    {
        uint16_t type = 0;
        int16_t instance = -1; // -1: none under way
        size_t done = 0;       // floats zeroed so far
    };
    InstanceClearing clearing;
    int32_t instancesClearing = 0;

    // Inner engines: the top engine named at construction, and the one they are bound to now.
    const Engine* builtParent = nullptr;
    Engine* boundParent = nullptr;

private:
    explicit Engine(const EngineConfig& config);

    void resetNode(int slot);
    void finishRetiring();
    void addBlock(const Command& c);
    void removeBlock(const Command& c);
    void moveBlock(const Command& c);
    void setParam(const Command& c);
    void setTempo(const Command& c);
    void worldPower(const Command& c);
    void relink(const Command& c);
    void resetCommand(const Command& c);
    void applyToInners(const Command& c);
    static void applyInto(Engine& inner, const Command& c);
    void bindDelayLines(Node& node, DelayPool& pool, int instance);
    DelayPool* delayPoolOf(int type);
    std::vector<int16_t>& ownersOf(int type);
    bool findInstanceToClear();
    void sampleChanged(int slot);
    void renderStage(const Node& node, int32_t frames);
    void renderEffect(Node& node, float* left, float* right, int32_t frames);
    void refreshSource(Node& node, int slot, bool initialising);
    void refreshEffect(Node& node, bool initialising);

    // Simulation steps, in tick order.
    void releaseLostControllerNotes();
    void expireDeadlines();
    void fireDelayedPulses();
    void stepEmitters();
    void rotatePrisms();
    void stepSoundLasers();
    void stepParticles();
    void expireCuts();
};

} // namespace veskmurl::dsp
