#pragma once
// What of an engine's world the page is shown: the records, their order and their limits. The
// native snapshot and the WebAssembly host both fill their copies through these functions.
#include <cstdint>

namespace veskmurl::dsp {

class Engine;
struct Node;

/// One sample playhead: the block and the play position in seconds.
struct Playhead
{
    uint32_t block = 0;
    float position = 0.0f;
};

/// Four readout values of one block (meanings per type, see Engine::exportMonitors).
struct MonitorRecord
{
    uint32_t block = 0;
    float values[4] {};
};

static_assert(sizeof(Playhead) == 8, "Playhead is two 32-bit fields");
static_assert(sizeof(MonitorRecord) == 20, "MonitorRecord is five 32-bit fields");

constexpr int kExportedPlayheads = 64;  // what the snapshot and the page keep
constexpr int kExportedMonitors = 64;
constexpr int kExportedPowered = 512;   // one per node slot
constexpr int kExportedPairs = 4096;

/// The power sum the page is shown: power inputs + deadlines + beam hits + notes held on the block
/// by controllers + pressed + controller note flag (Engine::powerSum, which decides whether an
/// emitter fires, leaves out the held notes). Any thread that owns the engine; no allocation.
int32_t shownPowerSum(const Node& node);

/// Writes x, y, size (float32) of up to `capacity` live particles in pool order; returns the count.
int exportParticles(const Engine& engine, float* out, int capacity);
/// Writes the ids of powered blocks in node-slot order (at most min(capacity, 512)); returns the count.
int exportPowered(const Engine& engine, uint32_t* out, int capacity);
/// Writes x1, y1, x2, y2 (float32) of up to `capacity` beam segments of the last tick in cast
/// order, and each segment's laser id into `laserIds` when it is not null; returns the count.
int exportBeams(const Engine& engine, float* out, uint32_t* laserIds, int capacity);

} // namespace veskmurl::dsp
