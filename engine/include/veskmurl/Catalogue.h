#pragma once
// The block catalogue: the fixed list of the 47 block types. A type's position is its engine type
// number and a parameter's position its parameter number, in the engine, the WebAssembly build and
// the page alike, so the order is binding.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veskmurl::dsp {

/// Role of a type in connections, chains and the simulation (the page's `kind` strings, in order).
enum class BlockKind : uint32_t
{
    AudioSource = 0,
    PreEffect = 1,
    PostEffect = 2,
    PowerSource = 3,
    PowerEffect = 4,
    Logic = 5,
    Void = 6,
    Controller = 7,
    Gate = 8,
    Path = 9,
    Listener = 10,
    Modulator = 11,
};

/// How a host-automation value in 0..1, scaled to min..max (x), becomes the engine value.
enum class ParamTransform : uint8_t
{
    None = 0,         // not automatable
    Identity = 1,     // x
    SubtractFrom = 2, // k - x
    Minus = 3,        // x - k
    Divide = 4,       // x / k
};

struct ParamDef
{
    std::string_view key;
    double defaultValue;     // engine value of a new block (booleans 1/0, non-numeric defaults 0)
    uint8_t numericDefault;  // 1 when the page default is a number or boolean
    ParamTransform transform;
    double min, max;         // host-automation range (0, 0 when not automatable)
    double k;                // constant of the transform
    uint8_t logScale;        // engine-to-host mapping is logarithmic (fx.filter frequency, fx.lfo rate)

    /// Engine value to host 0..1 terms; false when not automatable or min is not below max.
    /// Not clamped at the top (nor at the bottom in the linear case).
    bool toHostValue(double engineValue, double& hostValue) const;
};

struct OutlinePoint
{
    float x, y;
};

constexpr int kMaxParams = 15;

struct BlockDef
{
    uint64_t index;              // the type number, equal to the row's position
    std::string_view id;         // "source.tone"
    std::string_view v1Type;     // class name in version 1 patches; empty when the type is newer
    BlockKind kind;
    float catchment;             // catchment radius in grid units (6 for receivers, else 0)
    const OutlinePoint* outline; // collision polygon relative to the block's position
    uint32_t outlineCount;
    const ParamDef* params;
    uint8_t paramCount;
    uint8_t draft;
};

constexpr int kBlockTypeCount = 47;

/// The 47 types, in type-number order. Generated, like the page's catalogue module, from
/// engine/catalogue/catalogue.json: edit the data file and run engine/catalogue/generate.mjs.
extern const BlockDef blockCatalogue[kBlockTypeCount];

/// Base URL of the maker's file host (ending in "/"), where the page's default sample texts point.
extern const std::string_view makerFileHost;

/// Type numbers by name, for engine code.
enum BlockType : uint16_t
{
    SourceAudioIn = 0, // source.audio-in
    SourceGranular = 1, // source.granular
    SourceMicrophone = 2, // source.microphone
    SourceNoise = 3, // source.noise
    SourceRecorder = 4, // source.recorder
    SourceSample = 5, // source.sample
    SourceSampleGen = 6, // source.sample-gen
    SourceStage = 7, // source.stage
    SourceTone = 8, // source.tone
    SourceWavetable = 9, // source.wavetable
    FxArpeggiator = 10, // fx.arpeggiator
    FxAutoWah = 11, // fx.auto-wah
    FxBitCrusher = 12, // fx.bit-crusher
    FxChomp = 13, // fx.chomp
    FxChopper = 14, // fx.chopper
    FxChord = 15, // fx.chord
    FxChorus = 16, // fx.chorus
    FxCompressor = 17, // fx.compressor
    FxConvolver = 18, // fx.convolver
    FxDistortion = 19, // fx.distortion
    FxEnvelope = 20, // fx.envelope
    FxEq = 21, // fx.eq
    FxFilter = 22, // fx.filter
    FxLfo = 23, // fx.lfo
    FxPhaser = 24, // fx.phaser
    FxPitchShifter = 25, // fx.pitch-shifter
    FxRandomNote = 26, // fx.random-note
    FxReverb = 27, // fx.reverb
    FxScuzz = 28, // fx.scuzz
    FxStereoDelay = 29, // fx.stereo-delay
    FxVibrato = 30, // fx.vibrato
    FxVolume = 31, // fx.volume
    PowerChance = 32, // power.chance
    PowerCounter = 33, // power.counter
    PowerEmitter = 34, // power.emitter
    PowerGate = 35, // power.gate
    PowerLaser = 36, // power.laser
    PowerPower = 37, // power.power
    PowerPrism = 38, // power.prism
    PowerPulse = 39, // power.pulse
    PowerSoundLaser = 40, // power.sound-laser
    PowerToggle = 41, // power.toggle
    PowerVoid = 42, // power.void
    InputComputerKeyboard = 43, // input.computer-keyboard
    InputMidiController = 44, // input.midi-controller
    InputStageIn = 45, // input.stage-in
    InputTouchpad = 46, // input.touchpad
};

// The lookups below are linear searches of constant data: any thread, no allocation.

/// Type number of an id (exact, case-sensitive), or -1 when not found.
int lookupBlockType(std::string_view typeId);

/// Parameter number of a key within a type, or -1 when not found (or the type is out of range).
int findParamIndex(int type, std::string_view key);

/// Host value v (clamped to 0..1; NaN acts as 0) to engine value; false, leaving `engineValue`
/// untouched, when the parameter is out of range or not automatable. Linear for every parameter.
bool mapHostValue(int type, int param, double v, double& engineValue);

/// The catalogue row of a type number, or null when it is out of range.
inline const BlockDef* blockDef(int type)
{
    return (type >= 0 && type < kBlockTypeCount) ? &blockCatalogue[type] : nullptr;
}

} // namespace veskmurl::dsp
