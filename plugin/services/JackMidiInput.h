#pragma once
// The standalone's MIDI input from a JACK server: while the standalone plays through JACK, a
// client "VeskMurl-midi" with one MIDI input port "in" hands what arrives there to the standalone's
// player, as a MIDI device's messages would be (JUCE's JACK device has audio ports only). libjack is
// loaded when the input opens, so the program runs where JACK is not installed.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace veskmurl::plugin {

class JackMidiInput : private juce::Thread
{
public:
    /// Opens the client on the default server (never starting one) and starts passing messages to
    /// `receiver`, which must outlive this object; null when JACK or its server is not there.
    static std::unique_ptr<JackMidiInput> open(juce::MidiInputCallback& receiver);
    ~JackMidiInput() override;

    /// The full name of the input port ("VeskMurl-midi:in").
    juce::String getPortName() const;

    /// Messages of up to this many bytes pass (note, controller, pitch bend, pressure); longer
    /// ones (system exclusive) are dropped.
    static constexpr size_t kMaxMessageBytes = 3;

    struct Library;
    struct Message
    {
        std::array<uint8_t, kMaxMessageBytes> bytes {};
        uint8_t size = 0;
    };

private:
    JackMidiInput(const Library& library, void* client, void* port, juce::MidiInputCallback& receiver);
    static int processCallback(uint32_t frames, void* self);
    void run() override;

    const Library& jack;
    void* client;
    void* port;
    juce::MidiInputCallback& receiver;
    // Written only by the JACK process thread, read only by this object's thread: no locks.
    static constexpr int kQueueSize = 1024;
    juce::AbstractFifo queue { kQueueSize };
    std::array<Message, kQueueSize> messages {};
};

} // namespace veskmurl::plugin
