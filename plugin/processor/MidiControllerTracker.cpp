/*
 * Turns raw channel messages into note and expression commands for one block. handleMessage is the
 * entry point: it updates the channel's record, then sends commands to the sink, passing control
 * changes through controlChange and, for range and zone settings, on to dataEntry. Bends are
 * stored raw and become semitones in currentBend, so a changed range is heard at the next bend or
 * note-on, not at once. The mpe flag set by refresh decides how each message is read, so it must
 * be up to date before messages arrive.
 */
#include "MidiControllerTracker.h"

#include <algorithm>

namespace veskmurl::plugin {
namespace {

// Channels are counted from 0 here, so MIDI channels 1 and 16 are 0 and 15.
constexpr int kLowerMaster = 0;
constexpr int kUpperMaster = 15;
constexpr double kBendCentre = 8192.0; // 14-bit bend: 0..16383 around 8192
constexpr uint8_t kTimbreController = 74;
constexpr uint8_t kRpnMsbController = 101;
constexpr uint8_t kRpnLsbController = 100;
constexpr uint8_t kDataEntryController = 6;
constexpr uint8_t kAllNotesOffController = 123;
constexpr int32_t kRpnBendSensitivity = 0;
constexpr int32_t kRpnMpeConfiguration = 6;

bool anyHeld(const MidiControllerTracker::Channel& channel)
{
    return std::any_of(channel.held.begin(), channel.held.end(), [](uint8_t held) { return held != 0; });
}

} // namespace

// Fills what all note commands share: the note goes in `param` and the channel in `x`. Callers add
// the velocity, or the dimension in `y` and its `value`.
dsp::Command MidiControllerTracker::noteCommand(dsp::CommandType type, int c, int note, int64_t atSample) const
{
    dsp::Command command;
    command.type = type;
    command.id = blockId;
    command.blockType = kBlockType;
    command.param = static_cast<uint8_t>(note);
    command.x = c;
    command.atSample = atSample;
    return command;
}

// Repeats the initial values of the members one by one, so a field added to the class or to
// Channel needs a line here too.
void MidiControllerTracker::reset(int32_t block)
{
    mpe = false;
    memberBendRange = kDefaultMemberBendRange;
    bendRange = kDefaultBendRange;
    blockId = block;
    for (Channel& ch : channels)
    {
        ch.held.fill(0);
        ch.bend = 0;
        ch.pressure = -1.0;
        ch.timbre = -1.0;
        ch.rpnMsb = 127;
        ch.rpnLsb = 127;
    }
    lowerMembers = 15;
    upperMembers = 0;
    memberRangeOverride = -1.0;
    lowerMasterRange = kDefaultBendRange;
    upperMasterRange = kDefaultBendRange;
}

// A zone without members does not exist, and its master channel then counts as an ordinary one.
bool MidiControllerTracker::isZoneMaster(int c) const noexcept
{
    return (c == kLowerMaster && lowerMembers > 0) || (c == kUpperMaster && upperMembers > 0);
}

void MidiControllerTracker::handleMessage(uint8_t status, uint8_t d1, uint8_t d2, int64_t atSample, CommandSink& sink)
{
    const int c = status & 0x0f;
    Channel& ch = channels[static_cast<size_t>(c)];
    const uint8_t kind = status & 0xf0;
    // Masked because it indexes the 128 entries of `held`.
    const size_t note = d1 & 0x7f;

    if (kind == 0x90 && d2 > 0)
    {
        ch.held[note] = 1;
        auto on = noteCommand(dsp::CommandType::NoteOn, c, d1, atSample);
        on.value = d2 / 127.0;
        sink.apply(on);
        // The note-on goes out first, then the channel's present expression for that note. Outside
        // MPE a centred bend sends nothing.
        const double bend = currentBend(c);
        auto expression = noteCommand(dsp::CommandType::NoteExpression, c, d1, atSample);
        if (mpe || bend != 0.0)
        {
            expression.y = Bend;
            expression.value = bend;
            sink.apply(expression);
        }
        // A negative value means that none has been received; 0 is a real pressure and is sent.
        if (mpe && ch.pressure >= 0.0)
        {
            expression.y = Pressure;
            expression.value = ch.pressure;
            sink.apply(expression);
        }
        if (mpe && ch.timbre >= 0.0)
        {
            expression.y = Timbre;
            expression.value = ch.timbre;
            sink.apply(expression);
        }
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        // A note-on with velocity 0 also lands here, as MIDI defines it. Once the channel's last
        // note is released its pressure is forgotten, while bend and timbre stay for the next
        // note.
        ch.held[note] = 0;
        if (!anyHeld(ch))
            ch.pressure = -1.0;
        sink.apply(noteCommand(dsp::CommandType::NoteOff, c, d1, atSample));
    }
    else if (kind == 0xe0)
    {
        // The second data byte holds the high 7 bits: bytes 0 and 96 give 96 * 128 - 8192 = 4096,
        // half of full bend, or 1 semitone at the default range of 2.
        ch.bend = (d2 * 128 + d1) - static_cast<int32_t>(kBendCentre);
        // A master-channel bend moves every held note of its zone.
        if (mpe && c == kLowerMaster && lowerMembers > 0)
            for (int member = 1; member <= lowerMembers; ++member)
                resendBends(member, atSample, sink);
        else if (mpe && c == kUpperMaster && upperMembers > 0)
            for (int member = 14; member >= kUpperMaster - upperMembers; --member)
                resendBends(member, atSample, sink);
        // Members need no stored copy of the master's bend, because currentBend adds it each time.
        // The channel's own held notes follow last.
        resendBends(c, atSample, sink);
    }
    else if (kind == 0xd0 && mpe)
    {
        ch.pressure = d1 / 127.0;
        expressHeld(c, Pressure, ch.pressure, atSample, sink);
    }
    else if (kind == 0xa0 && mpe && ch.held[note] != 0)
    {
        // Pressure for a single key goes to that note alone and is not stored, so later notes on
        // the channel do not start with it.
        auto expression = noteCommand(dsp::CommandType::NoteExpression, c, d1, atSample);
        expression.y = Pressure;
        expression.value = d2 / 127.0;
        sink.apply(expression);
    }
    else if (kind == 0xb0)
    {
        controlChange(c, d1, d2, atSample, sink);
    }
}

void MidiControllerTracker::controlChange(int c, uint8_t controller, uint8_t value, int64_t atSample, CommandSink& sink)
{
    Channel& ch = channels[static_cast<size_t>(c)];
    switch (controller)
    {
    case kTimbreController:
        if (mpe)
        {
            ch.timbre = value / 127.0;
            expressHeld(c, Timbre, ch.timbre, atSample, sink);
        }
        break;
    case kRpnMsbController: ch.rpnMsb = value; break;
    case kRpnLsbController: ch.rpnLsb = value; break;
    case kDataEntryController:
        // Data entry counts only after a parameter number with high byte 0 was selected.
        // Controllers 101 = 0, 100 = 0, then 6 = 12 outside MPE set bendRange to 12; the initial
        // 127 lets nothing through.
        if (ch.rpnMsb == 0)
            dataEntry(c, value);
        break;
    case kAllNotesOffController:
        // Clears and releases the held notes one by one, so the block gets a note-off for each.
        for (int note = 0; note < kNotes; ++note)
            if (ch.held[static_cast<size_t>(note)] != 0)
            {
                ch.held[static_cast<size_t>(note)] = 0;
                sink.apply(noteCommand(dsp::CommandType::NoteOff, c, note, atSample));
            }
        // Like the last note off: a new note starts without the old pressure.
        ch.pressure = -1.0;
        break;
    default: break;
    }
}

void MidiControllerTracker::dataEntry(int c, uint8_t value)
{
    const Channel& ch = channels[static_cast<size_t>(c)];
    if (ch.rpnLsb == kRpnMpeConfiguration)
    {
        // Honoured with MPE off too, so a controller's zone layout is known when MPE is switched on.
        const int32_t members = std::min<int32_t>(value, 15);
        if (c == kLowerMaster)
        {
            lowerMembers = members;
            upperMembers = std::min(upperMembers, 15 - lowerMembers);
            lowerMasterRange = kDefaultBendRange;
        }
        else if (c == kUpperMaster)
        {
            upperMembers = members;
            lowerMembers = std::min(lowerMembers, 15 - upperMembers);
            upperMasterRange = kDefaultBendRange;
        }
        else
            return;
        // Reached only from a master channel. A new zone layout discards the member range set by
        // message, so members return to the block's own memberBendRange.
        memberRangeOverride = -1.0;
    }
    else if (ch.rpnLsb == kRpnBendSensitivity)
    {
        // Whole semitones; the fine part (CC 38) is not read.
        const double semitones = value;
        // Outside MPE a single range serves all channels, whichever one sent it. With MPE on,
        // channels that are not zone masters share one override.
        if (!mpe)
            bendRange = semitones;
        else if (c == kLowerMaster && lowerMembers > 0)
            lowerMasterRange = semitones;
        else if (c == kUpperMaster && upperMembers > 0)
            upperMasterRange = semitones;
        else
            memberRangeOverride = semitones;
    }
}

// A member's bend is its own part plus its master's, each with its own range. With the default
// ranges, a member at 1024 and a master at 4096 give 1024 / 8192 * 48 + 4096 / 8192 * 2 = 6 + 1 =
// 7 semitones.
double MidiControllerTracker::currentBend(int c) const
{
    const auto raw = [this](int k) { return channels[static_cast<size_t>(k)].bend / kBendCentre; };
    if (!mpe)
        return raw(c) * bendRange;
    if (isZoneMaster(c))
        return raw(c) * (c == kLowerMaster ? lowerMasterRange : upperMasterRange);

    // An override of 0 is valid and stops the member's own bend, which is why -1 marks "not set".
    double bend = raw(c) * (memberRangeOverride >= 0.0 ? memberRangeOverride : memberBendRange);
    if (lowerMembers > 0 && c >= 1 && c <= lowerMembers)
        bend += raw(kLowerMaster) * lowerMasterRange;
    else if (upperMembers > 0 && c >= kUpperMaster - upperMembers && c <= 14)
        bend += raw(kUpperMaster) * upperMasterRange;
    return bend;
}

void MidiControllerTracker::resendBends(int c, int64_t atSample, CommandSink& sink) const
{
    expressHeld(c, Bend, currentBend(c), atSample, sink);
}

// A channel without held notes sends nothing; the stored value reaches its next note through the
// note-on branch of handleMessage.
void MidiControllerTracker::expressHeld(int c, Dimension dimension, double value, int64_t atSample, CommandSink& sink) const
{
    const Channel& ch = channels[static_cast<size_t>(c)];
    for (int note = 0; note < kNotes; ++note)
    {
        if (ch.held[static_cast<size_t>(note)] == 0)
            continue;
        auto expression = noteCommand(dsp::CommandType::NoteExpression, c, note, atSample);
        expression.y = dimension;
        expression.value = value;
        sink.apply(expression);
    }
}

} // namespace veskmurl::plugin
