#pragma once
// The WebAssembly build's engine host: one top engine, the inner engines of its stage blocks made
// on demand, and every buffer the page reads or writes, all inside one record so that packing and
// rendering allocate nothing.
#include "engine/ExportRecords.h"
#include "veskmurl/Engine.h"

#include <cstdint>
#include <map>
#include <memory>

namespace veskmurl::dsp {

constexpr int kHostFrames = 4096;   // longest render call, and the length of the audio buffers
constexpr int kHostParticles = 4096;
constexpr int kHostBeams = 1024;

struct FloatPlayhead
{
    float block = 0.0f;
    float position = 0.0f;
};

struct FloatMonitor
{
    float block = 0.0f;
    float values[4] {};
};

struct EngineHost
{
    std::unique_ptr<Engine> engine;
    float outputLeft[kHostFrames] {};
    float outputRight[kHostFrames] {};
    float particles[3 * kHostParticles] {};
    uint32_t pairs[2 * kExportedPairs] {};
    uint32_t powered[kExportedPowered] {};
    float inputLeft[kHostFrames] {};
    float inputRight[kHostFrames] {};
    float beams[4 * kHostBeams] {};
    uint32_t beamIds[kHostBeams] {};
    Playhead playheads[kExportedPlayheads] {};
    FloatPlayhead floatPlayheads[kExportedPlayheads] {};
    MonitorRecord monitors[kExportedMonitors] {};
    FloatMonitor floatMonitors[kExportedMonitors] {};
    std::map<int32_t, std::unique_ptr<Engine>> stages;
    int32_t view = 0;
    int32_t sampleRate = 48000;
    uint64_t seed = 0;
};

/// A new host (allocates; null when the rate is not supported or memory is short).
std::unique_ptr<EngineHost> makeEngineHost(int32_t sampleRate, uint64_t seed);

/// The inner engine of stage block `stageId`, made and bound on demand; null when the block is no
/// stage with a stage slot. Drains the top engine's ring first and drops inner engines whose
/// stage block lost them. May allocate.
Engine* stageEngine(EngineHost& host, int32_t stageId);

/// The engine the exports show: the viewed stage's inner engine while it is still bound to its
/// stage block, else the top engine.
Engine& viewedEngine(EngineHost& host);

/// Renders min(frames, 4096) frames (none for frames <= 0) into the output buffers; with `withInput`
/// the input buffers are the engine's input.
void renderHost(EngineHost& host, int32_t frames, bool withInput);

} // namespace veskmurl::dsp
