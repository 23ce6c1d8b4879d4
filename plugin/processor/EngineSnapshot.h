#pragma once
// A copy of what the page draws of one engine: fixed size, no pointers, filled in place on the
// rendering thread and read on the message thread (see SnapshotTripleBuffer).
#include <cstdint>

namespace veskmurl::plugin {

struct SnapshotParticle
{
    float x, y, size;
};

struct SnapshotConnection
{
    int32_t from, to;
};

struct SnapshotBeam
{
    float x1, y1, x2, y2;
};

struct SnapshotPlayhead
{
    float block;    // block id as a float: the page receives the record as an array of numbers
    float position; // seconds
};

struct SnapshotMonitor
{
    float block;        // block id as a float
    uint32_t values[4]; // the engine's four monitor values, bit for bit
};

struct EngineSnapshot
{
    // Capacities of the engine pools the copy is taken from.
    static constexpr int kMaxParticles = 4096;
    static constexpr int kMaxConnections = 4096;
    static constexpr int kMaxBlocks = 512;
    static constexpr int kMaxBeams = 1024;
    static constexpr int kMaxPlayheads = 64;
    static constexpr int kMaxMonitors = 64;

    int64_t sequence;  // snapshots published by this processor, from 1
    int32_t view;      // stage block whose inner engine was copied; 0 = the top engine
    int32_t particleCount;
    SnapshotParticle particles[kMaxParticles];
    int32_t connectionCount;
    SnapshotConnection connections[kMaxConnections];
    int32_t poweredCount;
    int32_t powered[kMaxBlocks];
    int32_t beamCount;
    SnapshotBeam beams[kMaxBeams];
    int32_t playheadCount;
    SnapshotPlayhead playheads[kMaxPlayheads];
    int32_t monitorCount;
    SnapshotMonitor monitors[kMaxMonitors];
    int32_t toggleCount;
    int32_t toggleIds[kMaxBlocks];
    uint8_t toggleStates[kMaxBlocks];
};

} // namespace veskmurl::plugin
