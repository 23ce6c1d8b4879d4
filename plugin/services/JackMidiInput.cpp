/*
 * Receives MIDI from a JACK server through a libjack that is looked up at run time. JACK's process
 * callback copies short messages into a fixed lock-free queue, and this object's own thread takes
 * them out and calls the receiver, so the receiver's work never runs on the JACK thread. Opening
 * registers the port and sets the callback before activating the client; destruction stops the
 * callbacks before it stops the thread.
 */
#include "JackMidiInput.h"

#include "../processor/Log.h"

#include <dlfcn.h>

namespace veskmurl::plugin {

// The few libjack functions the input needs, looked up once (the same library JUCE's JACK device
// loads). The types mirror <jack/jack.h> and <jack/midiport.h>.
struct JackMidiInput::Library
{
    // libjack fills this struct in place, so the field order and types must match
    // jack_midi_event_t.
    struct MidiEvent
    {
        uint32_t time;
        size_t size;
        uint8_t* buffer;
    };
    void* (*clientOpen)(const char* name, int options, int* status, ...) = nullptr;
    int (*clientClose)(void* client) = nullptr;
    void* (*portRegister)(void* client, const char* name, const char* type, unsigned long flags, unsigned long size) = nullptr;
    const char* (*portName)(const void* port) = nullptr;
    void* (*portGetBuffer)(void* port, uint32_t frames) = nullptr;
    int (*setProcessCallback)(void* client, int (*callback)(uint32_t frames, void* arg), void* arg) = nullptr;
    int (*activate)(void* client) = nullptr;
    int (*deactivate)(void* client) = nullptr;
    uint32_t (*midiEventCount)(void* buffer) = nullptr;
    int (*midiEventGet)(MidiEvent* event, void* buffer, uint32_t index) = nullptr;

    bool complete() const
    {
        return clientOpen && clientClose && portRegister && portName && portGetBuffer && setProcessCallback && activate
               && deactivate && midiEventCount && midiEventGet;
    }

    // The lookup runs once per process and its result stays, failure included: a later open does
    // not try again. The library handle is never closed, because the function pointers must stay
    // valid. A single missing symbol leaves its pointer null and makes the whole library count as
    // absent.
    static const Library* load()
    {
        static const Library library = [] {
            Library l;
            void* handle = dlopen("libjack.so.0", RTLD_LAZY);
            if (handle == nullptr)
                return l;
            const auto find = [handle](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            };
            find(l.clientOpen, "jack_client_open");
            find(l.clientClose, "jack_client_close");
            find(l.portRegister, "jack_port_register");
            find(l.portName, "jack_port_name");
            find(l.portGetBuffer, "jack_port_get_buffer");
            find(l.setProcessCallback, "jack_set_process_callback");
            find(l.activate, "jack_activate");
            find(l.deactivate, "jack_deactivate");
            find(l.midiEventCount, "jack_midi_get_event_count");
            find(l.midiEventGet, "jack_midi_event_get");
            return l;
        }();
        return library.complete() ? &library : nullptr;
    }
};

namespace {
constexpr int kJackNoStartServer = 0x01;   // JackNoStartServer
constexpr unsigned long kJackPortIsInput = 0x1; // JackPortIsInput
constexpr const char* kMidiType = "8 bit raw midi";
} // namespace

std::unique_ptr<JackMidiInput> JackMidiInput::open(juce::MidiInputCallback& receiver)
{
    const auto* library = Library::load();
    if (library == nullptr)
        return nullptr;
    int status = 0;
    // JACK may choose another client name when this one is taken, which is why the log line asks
    // the port for its full name.
    void* client = library->clientOpen("VeskMurl-midi", kJackNoStartServer, &status);
    if (client == nullptr)
        return nullptr;
    void* port = library->portRegister(client, "in", kMidiType, kJackPortIsInput, 0);
    if (port == nullptr)
    {
        // No JackMidiInput exists yet whose destructor would close the client, so it is closed
        // here.
        library->clientClose(client);
        return nullptr;
    }
    std::unique_ptr<JackMidiInput> input(new JackMidiInput(*library, client, port, receiver));
    // JACK wants the callback set before activation. It gets the object's raw address, which stays
    // the same when the unique_ptr is moved to the caller. Messages that arrive before startThread
    // wait in the queue.
    if (library->setProcessCallback(client, &JackMidiInput::processCallback, input.get()) != 0
        || library->activate(client) != 0)
    {
        return nullptr; // the destructor closes the client
    }
    input->startThread();
    logMessage("midi: JACK MIDI input " + input->getPortName());
    return input;
}

JackMidiInput::JackMidiInput(const Library& library, void* jackClient, void* jackPort, juce::MidiInputCallback& midiReceiver)
    : juce::Thread("JACK MIDI input"), jack(library), client(jackClient), port(jackPort), receiver(midiReceiver)
{
}

JackMidiInput::~JackMidiInput()
{
    // Deactivating first ends the process callbacks, which use the queue and the port. The
    // receiver can still be called until stopThread returns, so it has to be alive throughout this
    // destructor.
    jack.deactivate(client);
    jack.clientClose(client);
    stopThread(1000);
}

juce::String JackMidiInput::getPortName() const
{
    return juce::String::fromUTF8(jack.portName(port));
}

// Runs on JACK's real-time thread, so it must not lock, allocate or wait. The port buffer is valid
// for the current cycle only and is fetched anew each time.
int JackMidiInput::processCallback(uint32_t frames, void* self)
{
    auto& input = *static_cast<JackMidiInput*>(self);
    void* buffer = input.jack.portGetBuffer(input.port, frames);
    const uint32_t count = input.jack.midiEventCount(buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        Library::MidiEvent event {};
        // The size check has to come before the copy, since a slot holds three bytes. Skipping
        // with continue lets short messages after a long one still pass.
        if (input.jack.midiEventGet(&event, buffer, i) != 0 || event.size == 0 || event.size > kMaxMessageBytes)
            continue;
        // The scoped write publishes the slot when it goes out of scope at the end of the loop
        // body, after the bytes and size are filled in. AbstractFifo keeps one slot free, so at
        // most 1023 messages wait.
        const auto write = input.queue.write(1);
        if (write.blockSize1 == 0)
            break; // full: the rest of this cycle's messages are lost, never waited for
        auto& message = input.messages[static_cast<size_t>(write.startIndex1)];
        std::copy(event.buffer, event.buffer + event.size, message.bytes.begin());
        message.size = static_cast<uint8_t>(event.size);
    }
    return 0;
}

void JackMidiInput::run()
{
    // A millisecond's wait keeps the added latency below what a MIDI cable adds to a chord.
    while (!threadShouldExit())
    {
        while (queue.getNumReady() > 0)
        {
            // The slot is released only when this scope ends, after the receiver has returned, so
            // the callback can't overwrite it during the call.
            const auto read = queue.read(1);
            const auto& message = messages[static_cast<size_t>(read.startIndex1)];
            // The time stamp is the moment of hand-over in seconds; the event's frame offset
            // within the JACK cycle is not kept. The source is null because no juce::MidiInput
            // stands behind the message.
            receiver.handleIncomingMidiMessage(nullptr, juce::MidiMessage(message.bytes.data(), message.size,
                                                                          juce::Time::getMillisecondCounterHiRes() * 0.001));
        }
        wait(1);
    }
}

} // namespace veskmurl::plugin
