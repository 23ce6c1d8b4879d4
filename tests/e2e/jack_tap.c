/* The end-to-end tests' JACK client.
 *   jack_tap record FILE PORT...   mixes the named output ports to mono and appends the samples
 *                                  (32-bit floats) to FILE until SIGTERM or SIGINT
 *   jack_tap midi PORT HEX...      sends each message (hex bytes, e.g. "90 3c 64" or "903c64")
 *                                  from a MIDI output port connected to PORT, one per cycle
 *   jack_tap tone HZ PORT...       plays a sine of HZ at amplitude 0.3 into the named input ports
 *                                  (a microphone's signal) until SIGTERM or SIGINT
 *   jack_tap pitch FILE SECONDS    prints "<rms> <peak Hz>" of the file's last SECONDS (48 kHz):
 *                                  the peak of a Hann-windowed FFT, refined by a parabola
 * The server is the default one (JACK_DEFAULT_SERVER); a client never starts a server. */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Sizes the port arrays of the recorder; record() turns away a longer list before filling them. */
#define MAX_PORTS 8
/* The recording is raw samples with no header, so pitch() has to assume the rate. */
#define SAMPLE_RATE 48000.0

/* Set from a signal handler or JACK's shutdown callback and polled by the waiting loops, which
   then close the client in normal code. */
static volatile sig_atomic_t stopping = 0;
static void onSignal(int sig) { (void) sig; stopping = 1; }
static void onServerGone(void* arg) { (void) arg; stopping = 1; }

/* Returns NULL after printing the status. JACK may alter a name already in use, which is why the
   callers ask jack_port_name() for the full port names when connecting. */
static jack_client_t* openClient(const char* name)
{
    jack_status_t status;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (!client)
        fprintf(stderr, "jack_tap: no JACK server (status 0x%x)\n", (unsigned) status);
    return client;
}

/* ---- record ---------------------------------------------------------------------------------- */
static jack_port_t* inputs[MAX_PORTS];
static int inputCount = 0;
/* Carries samples from JACK's process thread to the main loop. It is lock-free for one writer and
   one reader, so keep it to those two. */
static jack_ringbuffer_t* recorded;

/* Runs on JACK's realtime thread and must not block, so it leaves the file writing to record(). */
static int recordCycle(jack_nframes_t frames, void* arg)
{
    (void) arg;
    const float* in[MAX_PORTS];
    /* Port buffers are valid only for the current cycle and have to be fetched anew each time. */
    for (int p = 0; p < inputCount; ++p)
        in[p] = jack_port_get_buffer(inputs[p], frames);
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        float sum = 0.0f;
        for (int p = 0; p < inputCount; ++p)
            sum += in[p][i];
        /* Averages, so the mix stays within the range of its inputs: 0.8 and 0.4 give 0.6. */
        const float mono = sum / (float) inputCount;
        /* A full ring drops the sample instead of waiting. Testing for a whole float keeps the
           byte stream aligned to samples. */
        if (jack_ringbuffer_write_space(recorded) >= sizeof mono)
            jack_ringbuffer_write(recorded, (const char*) &mono, sizeof mono);
    }
    return 0;
}

/* Returns 2 for a bad port count and 1 when the file, the server or a connection fails. */
static int record(const char* path, int portCount, char** ports)
{
    if (portCount < 1 || portCount > MAX_PORTS)
        return 2;
    FILE* out = fopen(path, "ab");
    jack_client_t* client = out ? openClient("veskmurl_tap") : NULL;
    if (!client)
        return 1;
    /* 4 MiB is about a million floats, some 21 seconds at 48 kHz, far more than the loop's 20 ms
       sleep needs. It must exist before activation, when the callback starts to use it. */
    recorded = jack_ringbuffer_create(1 << 22);
    inputCount = portCount;
    for (int p = 0; p < portCount; ++p)
    {
        char name[16];
        snprintf(name, sizeof name, "in_%d", p + 1);
        inputs[p] = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(client, recordCycle, NULL);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    /* Ports can be connected only once the client is active, so this comes before jack_connect(). */
    if (jack_activate(client) != 0)
        return 1;
    for (int p = 0; p < portCount; ++p)
        if (jack_connect(client, ports[p], jack_port_name(inputs[p])) != 0)
        {
            fprintf(stderr, "jack_tap: cannot connect %s\n", ports[p]);
            return 1;
        }
    char chunk[65536];
    while (!stopping)
    {
        size_t got;
        while ((got = jack_ringbuffer_read(recorded, chunk, sizeof chunk)) > 0)
            fwrite(chunk, 1, got, out);
        /* Lets another process read the samples while the recording is still running. */
        fflush(out);
        usleep(20000);
    }
    jack_client_close(client);
    fclose(out);
    return 0;
}

/* ---- midi ------------------------------------------------------------------------------------ */
static jack_port_t* midiOut;
static unsigned char messages[64][3];
static size_t messageSizes[64];
/* Shared between midi() and the process callback: midi() sets messageCount, while the callback
   advances the other two. */
static volatile int messageCount = 0, messagesSent = 0, cyclesConnected = 0;

/* Sends only once the connection has carried a few cycles: a message written in the cycle in which
 * the server is still adding the connection may not reach the other port. */
static int midiCycle(jack_nframes_t frames, void* arg)
{
    (void) arg;
    void* buffer = jack_port_get_buffer(midiOut, frames);
    /* JACK doesn't empty a MIDI output buffer by itself, so this is needed in every cycle, even
       one that sends nothing. */
    jack_midi_clear_buffer(buffer);
    /* The count goes up before it is tested, so the first message can leave in the fourth
       connected cycle. */
    if (jack_port_connected(midiOut) > 0 && cyclesConnected < 4)
        ++cyclesConnected;
    if (cyclesConnected >= 4 && messagesSent < messageCount)
    {
        jack_midi_event_write(buffer, 0, messages[messagesSent], messageSizes[messagesSent]);
        ++messagesSent;
    }
    return 0;
}

/* Turns hex text into one to three bytes: "90 3c 64" and "903c64" both give 0x90, 0x3c, 0x64.
   Returns 0 for empty text, a fourth byte or something that isn't hex. */
static int parseMessage(const char* text, unsigned char* bytes, size_t* size)
{
    *size = 0;
    for (const char* c = text; *c;)
    {
        if (*c == ' ') { ++c; continue; }
        unsigned value;
        if (*size >= 3 || sscanf(c, "%2x", &value) != 1)
            return 0;
        bytes[(*size)++] = (unsigned char) value;
        /* Steps over one character when a lone digit is followed by a space or the end, so "9 3c"
           reads as 0x09, 0x3c. */
        c += (c[1] && c[1] != ' ') ? 2 : 1;
    }
    return *size > 0;
}

static int midi(const char* destination, int count, char** texts)
{
    if (count < 1 || count > 64)
        return 2;
    /* Parses the whole list before opening a client, so one malformed message means that none are
       sent. */
    for (int i = 0; i < count; ++i)
        if (!parseMessage(texts[i], messages[i], &messageSizes[i]))
        {
            fprintf(stderr, "jack_tap: not a MIDI message: %s\n", texts[i]);
            return 2;
        }
    jack_client_t* client = openClient("veskmurl_midi");
    if (!client)
        return 1;
    midiOut = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, midiCycle, NULL);
    if (jack_activate(client) != 0 || jack_connect(client, jack_port_name(midiOut), destination) != 0)
    {
        fprintf(stderr, "jack_tap: cannot connect to %s\n", destination);
        return 1;
    }
    /* Set last, when the messages are stored and the port is connected; until then the callback
       sees 0 and sends nothing. */
    messageCount = count;
    /* Gives up after 500 waits of 10 ms, about 5 seconds, so a stalled server can't hang the test. */
    for (int wait = 0; messagesSent < count && wait < 500; ++wait)
        usleep(10000);
    usleep(50000); /* a cycle more, so the last event leaves before the port goes */
    jack_client_close(client);
    return messagesSent == count ? 0 : 1;
}

/* ---- tone ------------------------------------------------------------------------------------ */
static jack_port_t* toneOut;
/* The phase outlives the cycle, so the sine runs on without a jump from one buffer to the next. */
static double tonePhase = 0.0, toneStep = 0.0;

static int toneCycle(jack_nframes_t frames, void* arg)
{
    (void) arg;
    float* out = jack_port_get_buffer(toneOut, frames);
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = (float) (0.3 * sin(tonePhase));
        /* Wrapping at a full turn keeps the phase small, so a long run loses no precision. */
        tonePhase = fmod(tonePhase + toneStep, 2.0 * M_PI);
    }
    return 0;
}

static int tone(double hz, int portCount, char** ports)
{
    /* atof() gives 0 for text that isn't a number, which is turned away here too. */
    if (hz <= 0.0 || portCount < 1)
        return 2;
    jack_client_t* client = openClient("veskmurl_tone");
    if (!client)
        return 1;
    /* Uses the server's real rate: 440 Hz at 48000 advances about 0.0576 radians a sample. Must be
       set before activation, as the callback reads it. */
    toneStep = 2.0 * M_PI * hz / (double) jack_get_sample_rate(client);
    toneOut = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, toneCycle, NULL);
    jack_on_shutdown(client, onServerGone, NULL);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    if (jack_activate(client) != 0)
        return 1;
    /* One output port feeds all the named inputs, so they get the same signal. */
    for (int p = 0; p < portCount; ++p)
        if (jack_connect(client, jack_port_name(toneOut), ports[p]) != 0)
        {
            fprintf(stderr, "jack_tap: cannot connect to %s\n", ports[p]);
            return 1;
        }
    while (!stopping)
        usleep(20000);
    jack_client_close(client);
    return 0;
}

/* ---- pitch ----------------------------------------------------------------------------------- */
static void fft(double* re, double* im, size_t n)
{
    /* Reorders the samples by bit-reversed index, with j counting in reverse: for n = 8, index 1
       swaps with 4 and 3 with 6. The i < j test swaps each pair once. n must be a power of two. */
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            double t = re[i]; re[i] = re[j]; re[j] = t;
            t = im[i]; im[i] = im[j]; im[j] = t;
        }
    }
    /* Merges transforms of half the length in place, doubling len up to n. Both inputs of a
       butterfly are read into locals before either slot is overwritten. */
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / (double) len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const double wr = cos(angle * (double) k), wi = sin(angle * (double) k);
                const double ur = re[i + k], ui = im[i + k];
                const double vr = re[i + k + len / 2] * wr - im[i + k + len / 2] * wi;
                const double vi = re[i + k + len / 2] * wi + im[i + k + len / 2] * wr;
                re[i + k] = ur + vr; im[i + k] = ui + vi;
                re[i + k + len / 2] = ur - vr; im[i + k + len / 2] = ui - vi;
            }
    }
}

static int pitch(const char* path, double seconds)
{
    FILE* in = fopen(path, "rb");
    if (!in)
        return 1;
    fseek(in, 0, SEEK_END);
    const long total = ftell(in) / (long) sizeof(float);
    long wanted = (long) (seconds * SAMPLE_RATE);
    if (wanted > total)
        wanted = total;
    /* Picks the largest power of two that fits, up to 262144. One second (48000 samples) gives
       32768, so only that many samples from the end are analysed and a bin is about 1.46 Hz wide. */
    size_t n = 1;
    while (n * 2 <= (size_t) wanted && n < (1u << 18))
        n *= 2;
    /* Too short a recording reports zeros with a success status, so a caller sees silence rather
       than an error. */
    if (n < 1024)
    {
        printf("0 0\n");
        fclose(in);
        return 0;
    }
    float* samples = malloc(n * sizeof(float));
    double* re = calloc(n, sizeof(double));
    double* im = calloc(n, sizeof(double));
    /* Places the window so that it ends at the file's last whole sample. */
    fseek(in, (total - (long) n) * (long) sizeof(float), SEEK_SET);
    const size_t got = fread(samples, sizeof(float), n, in);
    fclose(in);
    double energy = 0.0;
    for (size_t i = 0; i < got; ++i)
    {
        /* Taken before the window is applied, so the RMS is that of the recorded signal. */
        energy += (double) samples[i] * samples[i];
        /* The Hann window fades both ends to zero, which limits the leakage of a tone that doesn't
           fit a whole number of periods. */
        re[i] = samples[i] * (0.5 - 0.5 * cos(2.0 * M_PI * (double) i / (double) (n - 1)));
    }
    fft(re, im, n);
    size_t best = 1;
    double bestPower = 0.0;
    /* Skips bin 0, the constant offset, and stops early enough that both neighbours of the best
       bin lie in the lower half. */
    for (size_t k = 1; k < n / 2 - 1; ++k)
    {
        const double power = re[k] * re[k] + im[k] * im[k];
        if (power > bestPower) { bestPower = power; best = k; }
    }
    const double a = sqrt(re[best - 1] * re[best - 1] + im[best - 1] * im[best - 1]);
    const double b = sqrt(bestPower);
    const double c = sqrt(re[best + 1] * re[best + 1] + im[best + 1] * im[best + 1]);
    /* Fits a parabola through the three magnitudes: 1, 4, 3 give a denominator of -4 and an offset
       of 0.25, towards the larger neighbour. In silence the denominator is 0, so the offset stays
       0 and the printed frequency is just that of bin 1. */
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    printf("%.6f %.2f\n", sqrt(energy / (double) (got ? got : 1)), ((double) best + offset) * SAMPLE_RATE / (double) n);
    free(samples); free(re); free(im);
    return 0;
}

/* Hands on the mode's return value as the exit status; an unknown mode or a wrong argument count
   gives 2, like a rejected argument. */
int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "record") == 0)
        return record(argv[2], argc - 3, argv + 3);
    if (argc >= 4 && strcmp(argv[1], "midi") == 0)
        return midi(argv[2], argc - 3, argv + 3);
    if (argc >= 4 && strcmp(argv[1], "tone") == 0)
        return tone(atof(argv[2]), argc - 3, argv + 3);
    if (argc == 4 && strcmp(argv[1], "pitch") == 0)
        return pitch(argv[2], atof(argv[3]));
    fprintf(stderr, "usage: jack_tap record FILE PORT... | midi PORT HEX... | tone HZ PORT... | pitch FILE SECONDS\n");
    return 2;
}
