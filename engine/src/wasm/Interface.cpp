// The flat C interface of veskmurl.wasm. Every function checks what the page hands it: handles
// must name a live host, addresses and lengths must lie inside the module's memory, and command
// fields must fit the command record; anything else is refused (0, or nothing done).
#include "dsp/Convolution.h"
#include "dsp/TablePartials.h"
#include "dsp/TablePicture.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"
#include "wasm/EngineHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

// The export_name attribute sets the name the page sees in the module's exports, and used keeps a
// function that nothing in the module calls from being dropped. Each definition repeats its own
// name after the macro, so the two spellings must be kept alike.
#define VM_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

using namespace veskmurl::dsp;

namespace {

using Address = uintptr_t;

// Every host that vm_create has handed out and vm_destroy has not yet taken back. The static lives
// inside the function, so it is built on first use. The pointers own nothing: the page's handle
// stands for the ownership.
std::vector<EngineHost*>& liveHosts()
{
    static std::vector<EngineHost*> hosts;
    return hosts;
}

// Addresses returned by vm_alloc and not yet freed; vm_free consults it before it touches the
// heap.
std::set<Address>& liveBlocks()
{
    static std::set<Address> blocks;
    return blocks;
}

// A handle is only compared with the addresses of live hosts and is not dereferenced until one
// matches, so a number that names no host ends as null here. Every export that takes a handle
// comes through this lookup.
EngineHost* hostOf(Address handle)
{
    if (handle == 0)
        return nullptr;
    for (EngineHost* host : liveHosts())
        if (reinterpret_cast<Address>(host) == handle)
            return host;
    return nullptr;
}

/// Where one of a live host's buffers lies in linear memory; 0 for a handle that names no host.
template <typename Buffer>
Address bufferOf(Address handle, Buffer EngineHost::*buffer)
{
    // The member pointer picks the array inside the host. The arrays are part of the host record
    // itself, so the address stays the same until vm_destroy, though the page must renew its views
    // when the memory grows.
    EngineHost* host = hostOf(handle);
    return host ? reinterpret_cast<Address>(host->*buffer) : 0;
}

/// True when `count` elements of `size` bytes from `address` lie inside linear memory.
bool inMemory(Address address, int64_t count, int64_t size)
{
    if (address == 0 || count < 0)
        return false;
#if defined(__wasm__)
    constexpr uint64_t kPageBytes = 65536; // the WebAssembly page
    const uint64_t end = static_cast<uint64_t>(__builtin_wasm_memory_size(0)) * kPageBytes;
#else
    const uint64_t end = UINT64_MAX;
#endif
    const uint64_t start = address;
    // The product is formed in 64 bits: the callers pass 32-bit counts and 4-byte floats, so it
    // cannot wrap as a 32-bit size could.
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
    // The start is tested first so that the subtraction cannot go below zero. With two pages, end
    // is 131072: from address 131064, 2 floats need 8 bytes and fit the 8 left, while 3 floats
    // need 12 and are refused.
    return start <= end && bytes <= end - start;
}

int32_t pushInto(Engine* engine, int32_t type, int32_t id, int32_t blockType, double x, double y, int32_t param, double value, double atSample)
{
    // Values that do not fit the record are refused rather than wrapped into another command.
    if (engine == nullptr || type < 0 || type >= kCommandTypeCount || blockType < 0 || blockType > UINT16_MAX || param < 0 || param > UINT8_MAX)
        return 0;
    Command c;
    c.type = static_cast<CommandType>(type);
    c.id = id;
    // The narrowing here and for param loses nothing because of the range check above; without it
    // a blockType of 65536 or a param of 256 would become 0.
    c.blockType = static_cast<uint16_t>(blockType);
    c.x = x;
    c.y = y;
    c.param = static_cast<uint8_t>(param);
    c.value = value;
    // The sample time arrives as a double and is cut to a whole number, with values beyond the
    // int64_t range held at its ends instead of overflowing in the cast.
    c.atSample = saturatingTrunc<int64_t>(atSample);
    c.allInputs = false;
    return engine->push(c) ? 1 : 0;
}

// Shared by the top engine and stage variants. With 0 frames the addresses are not checked, since
// there is nothing to read; with more, left must be valid, and right may be 0, which leaves the
// view's right pointer null.
int32_t attachTo(Engine* engine, int32_t id, Address left, Address right, int32_t frames, double sampleRate)
{
    if (engine == nullptr || frames < 0)
        return 0;
    if (frames > 0 && (!inMemory(left, frames, sizeof(float)) || (right != 0 && !inMemory(right, frames, sizeof(float)))))
        return 0;
    SampleView view;
    view.left = reinterpret_cast<const float*>(left);
    view.right = reinterpret_cast<const float*>(right);
    view.frames = static_cast<uint32_t>(frames);
    // NaN and infinite rates are turned into 0.0 before the engine sees them.
    view.sampleRate = std::isfinite(sampleRate) ? sampleRate : 0.0;
    return engine->attachSample(id, view) ? 1 : 0;
}

} // namespace

// ---- Hosts -------------------------------------------------------------------------------------

VM_EXPORT(vm_create) Address vm_create(int32_t sampleRate, uint32_t seedLow, uint32_t seedHigh)
{
    // The seed comes in two 32-bit halves. The high half is widened before the shift, as shifting
    // a 32-bit value by 32 is undefined: high 1 and low 2 give 4294967298.
    std::unique_ptr<EngineHost> host = makeEngineHost(sampleRate, (static_cast<uint64_t>(seedHigh) << 32) | seedLow);
    if (!host)
        return 0;
    liveHosts().push_back(host.get());
    // From here the page owns the host through its handle, and vm_destroy is the matching release.
    return reinterpret_cast<Address>(host.release());
}

VM_EXPORT(vm_destroy) void vm_destroy(Address handle)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return;
    auto& hosts = liveHosts();
    // The host leaves the list before it is torn down, so its handle is refused from then on. The
    // find cannot miss, because hostOf has just found the same pointer in this list.
    hosts.erase(std::find(hosts.begin(), hosts.end(), host));
    // Inner engines go before the top engine. Plain member destruction would keep the same order,
    // since stages is declared after engine.
    host->stages.clear();
    host->engine.reset();
    delete host;
}

// ---- Commands ----------------------------------------------------------------------------------

VM_EXPORT(vm_push) int32_t vm_push(Address handle, int32_t type, int32_t id, int32_t blockType, double x, double y, int32_t param, double value, double atSample)
{
    EngineHost* host = hostOf(handle);
    return host ? pushInto(host->engine.get(), type, id, blockType, x, y, param, value, atSample) : 0;
}

VM_EXPORT(vm_push_stage) int32_t vm_push_stage(Address handle, int32_t stage, int32_t type, int32_t id, int32_t blockType, double x, double y, int32_t param, double value, double atSample)
{
    EngineHost* host = hostOf(handle);
    // stageEngine drains the top engine's ring first, so a stage block pushed just before this
    // call is already known. When the id names no usable stage it returns null, which pushInto
    // refuses with 0.
    return host ? pushInto(stageEngine(*host, stage), type, id, blockType, x, y, param, value, atSample) : 0;
}

VM_EXPORT(vm_view) void vm_view(Address handle, int32_t stage)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return;
    // The number is stored even if it names no stage, because viewedEngine checks it at each use
    // and falls back to the top engine. 0 stands for the top engine.
    host->view = stage;
    // Called for its side effect: the inner engine is made now, so the pack functions that follow
    // can show it.
    if (stage != 0)
        stageEngine(*host, stage);
}

// ---- Audio -------------------------------------------------------------------------------------

VM_EXPORT(vm_process) void vm_process(Address handle, int32_t frames)
{
    if (EngineHost* host = hostOf(handle))
        renderHost(*host, frames, false);
}

// The page fills the buffers at vm_input_left and vm_input_right before this call and reads
// vm_left and vm_right after it. At most kHostFrames frames are rendered, so longer spans need
// several calls.
VM_EXPORT(vm_process_input) void vm_process_input(Address handle, int32_t frames)
{
    if (EngineHost* host = hostOf(handle))
        renderHost(*host, frames, true);
}

VM_EXPORT(vm_input_left) Address vm_input_left(Address handle)
{
    return bufferOf(handle, &EngineHost::inputLeft);
}

VM_EXPORT(vm_input_right) Address vm_input_right(Address handle)
{
    return bufferOf(handle, &EngineHost::inputRight);
}

VM_EXPORT(vm_left) Address vm_left(Address handle)
{
    return bufferOf(handle, &EngineHost::outputLeft);
}

VM_EXPORT(vm_right) Address vm_right(Address handle)
{
    return bufferOf(handle, &EngineHost::outputRight);
}

VM_EXPORT(vm_fill_test_sine) void vm_fill_test_sine(Address handle, double startFrame, int32_t frames, int32_t sampleRate, double frequency, double gain)
{
    EngineHost* host = hostOf(handle);
    // A rate of 0 or below has no period to count frames in: nothing is written.
    if (host == nullptr || frames <= 0 || sampleRate <= 0)
        return;
    // Only the first n samples are written; the rest of the input buffers keeps what it held.
    const int32_t n = std::min(frames, kHostFrames);
    // The start is reduced to a frame within one second, also for negative starts: at 48000, a
    // start of 48010 gives 10 and a start of -1 gives 47999.
    const int64_t first = floorMod<int64_t>(saturatingTrunc<int64_t>(startFrame), sampleRate);
    const double f = finiteOrZero(frequency), g = finiteOrZero(gain);
    for (int32_t i = 0; i < n; ++i)
    {
        // The frame count wraps each second, which keeps the phase small and precise over long
        // runs. The wrap is seamless for whole-number frequencies: at 440 Hz it drops exactly 440
        // cycles.
        const int64_t frame = (first + i) % sampleRate;
        const double p = f * static_cast<double>(frame) / static_cast<double>(sampleRate);
        constexpr double kTwoPi = 6.283185307179586;
        // Only the fraction of a cycle reaches the sine. At 440 Hz and 48000, frame 600 gives p =
        // 5.5, so the argument is half a turn.
        const auto s = static_cast<float>(g * portableSin(kTwoPi * (p - std::trunc(p))));
        host->inputLeft[i] = s;
        host->inputRight[i] = s;
    }
}

VM_EXPORT(vm_max_frames) int32_t vm_max_frames()
{
    return kHostFrames;
}

// ---- Events ------------------------------------------------------------------------------------

VM_EXPORT(vm_event_count) int32_t vm_event_count(Address handle)
{
    EngineHost* host = hostOf(handle);
    return host ? host->engine->eventCount : 0;
}

VM_EXPORT(vm_event_field) double vm_event_field(Address handle, int32_t index, int32_t field)
{
    EngineHost* host = hostOf(handle);
    // Events are read from the top engine, whichever stage is viewed. An index outside the current
    // count gives 0.0, the same as a field that holds zero.
    if (host == nullptr || index < 0 || index >= host->engine->eventCount)
        return 0.0;
    const EngineEvent& e = host->engine->events[index];
    // All fields travel as doubles. The casts to unsigned types mean that a 32-bit -1 would read
    // as 4294967295, and any field number other than 0 to 3 selects the last one.
    switch (field)
    {
        case 0: return static_cast<double>(e.sample);
        case 1: return static_cast<double>(static_cast<uint32_t>(e.tick));
        case 2: return static_cast<double>(static_cast<uint8_t>(e.type));
        case 3: return static_cast<double>(static_cast<uint32_t>(e.block));
        default: return static_cast<double>(static_cast<uint32_t>(e.other));
    }
}

VM_EXPORT(vm_clear_events) void vm_clear_events(Address handle)
{
    if (EngineHost* host = hostOf(handle))
        host->engine->eventCount = 0;
}

// ---- World exports -----------------------------------------------------------------------------

VM_EXPORT(vm_pack_particles) int32_t vm_pack_particles(Address handle)
{
    // Like the other pack functions, this fills a host buffer from the viewed engine and returns
    // how many records it holds. The page must pack first, then read that many from the matching
    // address.
    EngineHost* host = hostOf(handle);
    return host ? exportParticles(viewedEngine(*host), host->particles, kHostParticles) : 0;
}

VM_EXPORT(vm_particles) Address vm_particles(Address handle)
{
    return bufferOf(handle, &EngineHost::particles);
}

VM_EXPORT(vm_pack_connections) int32_t vm_pack_connections(Address handle)
{
    EngineHost* host = hostOf(handle);
    // The capacity counts pairs, not integers: the buffer has room for twice kExportedPairs
    // numbers. The cast only changes signedness, so the bits the page reads as unsigned are the
    // same.
    return host ? viewedEngine(*host).exportConnections(reinterpret_cast<int32_t*>(host->pairs), kExportedPairs) : 0;
}

VM_EXPORT(vm_pairs) Address vm_pairs(Address handle)
{
    return bufferOf(handle, &EngineHost::pairs);
}

VM_EXPORT(vm_pack_powered) int32_t vm_pack_powered(Address handle)
{
    EngineHost* host = hostOf(handle);
    return host ? exportPowered(viewedEngine(*host), host->powered, kExportedPowered) : 0;
}

VM_EXPORT(vm_powered) Address vm_powered(Address handle)
{
    return bufferOf(handle, &EngineHost::powered);
}

VM_EXPORT(vm_pack_beams) int32_t vm_pack_beams(Address handle)
{
    EngineHost* host = hostOf(handle);
    return host ? exportBeams(viewedEngine(*host), host->beams, host->beamIds, kHostBeams) : 0;
}

VM_EXPORT(vm_beams) Address vm_beams(Address handle)
{
    return bufferOf(handle, &EngineHost::beams);
}

VM_EXPORT(vm_pack_playheads) int32_t vm_pack_playheads(Address handle)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return 0;
    const int count = viewedEngine(*host).exportPlayheads(host->playheads, kExportedPlayheads);
    // The records are rewritten as plain floats so that the page can read them through one float
    // view: playhead i has its block at index 2i and its position at 2i + 1. A float holds whole
    // block ids exactly up to 16777216.
    for (int i = 0; i < count; ++i)
        host->floatPlayheads[i] = { static_cast<float>(host->playheads[i].block), host->playheads[i].position };
    return count;
}

VM_EXPORT(vm_playheads) Address vm_playheads(Address handle)
{
    return bufferOf(handle, &EngineHost::floatPlayheads);
}

VM_EXPORT(vm_pack_monitors) int32_t vm_pack_monitors(Address handle)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return 0;
    const int count = viewedEngine(*host).exportMonitors(host->monitors, kExportedMonitors);
    // Each monitor becomes five floats: the block at index 5i and its four values at 5i + 1 to 5i
    // + 4.
    for (int i = 0; i < count; ++i)
    {
        FloatMonitor& out = host->floatMonitors[i];
        out.block = static_cast<float>(host->monitors[i].block);
        std::copy(host->monitors[i].values, host->monitors[i].values + 4, out.values);
    }
    return count;
}

VM_EXPORT(vm_monitors) Address vm_monitors(Address handle)
{
    return bufferOf(handle, &EngineHost::floatMonitors);
}

VM_EXPORT(vm_block_gate) int32_t vm_block_gate(Address handle, int32_t id)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return 0;
    const Engine& engine = viewedEngine(*host);
    const int slot = engine.findSlot(id);
    if (slot < 0)
        return 0;
    // One active voice is enough for 1. A block unknown to the viewed engine gives 0, just like a
    // silent one.
    for (const Voice& voice : engine.nodes[slot].voices)
        if (voice.active != 0)
            return 1;
    return 0;
}

VM_EXPORT(vm_block_param) double vm_block_param(Address handle, int32_t id, int32_t param)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr || param < 0 || param >= kMaxParams)
        return 0.0;
    const Engine& engine = viewedEngine(*host);
    const int slot = engine.findSlot(id);
    // The parameter index was checked against kMaxParams above, and an unknown block has no slot
    // to index, so both cases answer 0.0, which a real parameter may also hold.
    return slot < 0 ? 0.0 : engine.nodes[slot].params[param];
}

// ---- Drawing helpers (no host) -----------------------------------------------------------------

VM_EXPORT(vm_default_impulse) void vm_default_impulse(Address left, Address right, int32_t frames, int32_t sampleRate)
{
    // Both channels are required here, unlike in attachTo, where right may be 0.
    if (frames <= 0 || sampleRate <= 0 || !inMemory(left, frames, sizeof(float)) || !inMemory(right, frames, sizeof(float)))
        return;
    makeDefaultImpulse(reinterpret_cast<float*>(left), reinterpret_cast<float*>(right), frames, static_cast<double>(sampleRate));
}

VM_EXPORT(vm_table_picture) void vm_table_picture(Address out, int32_t table, double position, int32_t points, double scale)
{
    if (points <= 0 || !inMemory(out, points, sizeof(float)))
        return;
    drawTablePicture(reinterpret_cast<float*>(out), table, position, points, scale);
}

VM_EXPORT(vm_table_period) int32_t vm_table_period(int32_t table)
{
    return tablePeriodOf(table);
}

// ---- Memory ------------------------------------------------------------------------------------

VM_EXPORT(vm_alloc) Address vm_alloc(int32_t n)
{
    // One float more would need 4294967296 bytes, which wraps to 0 in a 32-bit size_t and would
    // yield a tiny block for a huge request.
    constexpr int32_t kMaxFloats = 1073741823; // the largest count whose bytes fit 32 bits
    if (n < 0 || n > kMaxFloats)
        return 0;
    // A request for 0 floats still gets a block of its own, so an empty sample can be attached.
    void* block = std::malloc(static_cast<size_t>(std::max(n, int32_t { 1 })) * sizeof(float));
    if (block == nullptr)
        return 0;
    // The block is recorded so that vm_free will accept it. Its floats are not initialised, and
    // the allocation may have grown the memory, so the page must use renewed views to fill it.
    liveBlocks().insert(reinterpret_cast<Address>(block));
    return reinterpret_cast<Address>(block);
}

VM_EXPORT(vm_free) void vm_free(Address address)
{
    // Only blocks handed out by vm_alloc are freed; anything else (0, a stale or foreign address)
    // is ignored instead of corrupting the heap.
    if (liveBlocks().erase(address) != 0)
        std::free(reinterpret_cast<void*>(address));
}

// ---- Samples -----------------------------------------------------------------------------------

VM_EXPORT(vm_attach_sample) int32_t vm_attach_sample(Address handle, int32_t id, Address left, Address right, int32_t frames, double sampleRate)
{
    EngineHost* host = hostOf(handle);
    return host ? attachTo(host->engine.get(), id, left, right, frames, sampleRate) : 0;
}

VM_EXPORT(vm_attach_sample_stage) int32_t vm_attach_sample_stage(Address handle, int32_t stage, int32_t id, Address left, Address right, int32_t frames, double sampleRate)
{
    EngineHost* host = hostOf(handle);
    if (host == nullptr)
        return 0;
    Engine* inner = stageEngine(*host, stage);
    if (inner == nullptr)
        return 0;
    // Commands sent with vm_push_stage may still wait in the inner engine's ring; stageEngine
    // drains only the top one. Applying them first lets the sample be attached to the state they
    // leave.
    inner->drainCommands();
    return attachTo(inner, id, left, right, frames, sampleRate);
}
