#pragma once
// Host MIDI for one input.midi-controller block: which notes each of the 16 channels holds, the
// channel's bend, pressure and timbre, the MPE zone layout and the pitch-bend ranges, turned into
// NoteOn, NoteOff and NoteExpression commands for the block. Audio thread only; fixed size, no
// allocation.
#include <veskmurl/Command.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace veskmurl::plugin {

/// Where a tracker's commands go. The processor applies them to the top engine at once.
class CommandSink
{
public:
    virtual ~CommandSink() = default;
    virtual void apply(const dsp::Command& command) = 0;
};

class MidiControllerTracker
{
public:
    static constexpr uint16_t kBlockType = 44; // input.midi-controller
    static constexpr int kChannels = 16;
    static constexpr int kNotes = 128;
    static constexpr double kDefaultBendRange = 2.0;        // semitones, the MIDI default
    static constexpr double kDefaultMemberBendRange = 48.0; // semitones, the MPE default

    /// Expression dimensions of a NoteExpression command.
    enum Dimension : int { Bend = 0, Pressure = 1, Timbre = 2 };

    struct Channel
    {
        std::array<uint8_t, kNotes> held {};
        int32_t bend = 0;       // last pitch bend minus 8192
        double pressure = -1.0; // last channel pressure / 127; -1 for none (MPE only)
        double timbre = -1.0;   // last CC 74 / 127; -1 for none (MPE only)
        int32_t rpnMsb = 127, rpnLsb = 127; // 127: no parameter selected
    };

    MidiControllerTracker() = default;
    explicit MidiControllerTracker(int32_t block) : blockId(block) {}

    /// Starts afresh for `block`, in place (no copy of the whole record on the stack).
    void reset(int32_t block);

    /// The block's parameters, read at every callback.
    void refresh(bool mpeOn, double memberRange)
    {
        mpe = mpeOn;
        memberBendRange = memberRange;
    }

    /// Applies one channel message (data bytes already 7 bits; d2 0 for a two-byte message).
    void handleMessage(uint8_t status, uint8_t d1, uint8_t d2, int64_t atSample, CommandSink& sink);

    /// The channel's present bend in semitones, master-channel part included.
    double currentBend(int channel) const;

    /// One NoteExpression bend for every note the channel holds.
    void resendBends(int channel, int64_t atSample, CommandSink& sink) const;

    int32_t getBlockId() const noexcept { return blockId; }
    const Channel& channel(int c) const { return channels[static_cast<std::size_t>(c)]; }
    int getLowerMembers() const noexcept { return lowerMembers; }
    int getUpperMembers() const noexcept { return upperMembers; }
    double getBendRange() const noexcept { return bendRange; }

private:
    bool isZoneMaster(int c) const noexcept;
    void controlChange(int c, uint8_t controller, uint8_t value, int64_t atSample, CommandSink& sink);
    void dataEntry(int c, uint8_t value);
    void expressHeld(int c, Dimension dimension, double value, int64_t atSample, CommandSink& sink) const;
    dsp::Command noteCommand(dsp::CommandType type, int c, int note, int64_t atSample) const;

    bool mpe = false;
    double memberBendRange = kDefaultMemberBendRange;
    // Outside MPE the sensitivity set by RPN 0 stays until another RPN 0 arrives.
    double bendRange = kDefaultBendRange;
    int32_t blockId = 0;
    std::array<Channel, kChannels> channels {};
    int32_t lowerMembers = 15; // the MPE default: a lower zone over channels 2 to 16
    int32_t upperMembers = 0;
    double memberRangeOverride = -1.0;
    double lowerMasterRange = kDefaultBendRange, upperMasterRange = kDefaultBendRange;
};

} // namespace veskmurl::plugin
