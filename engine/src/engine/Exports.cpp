// The engine's exported world: particles, powered blocks, beams, playheads and monitors.
#include "engine/ExportRecords.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// A negative capacity becomes 0, so the export loops write nothing and return 0.
int boundedCapacity(int capacity, int limit)
{
    return capacity < 0 ? 0 : (capacity < limit ? capacity : limit);
}

// A key the type does not have reads as 0 instead of indexing params with a negative number.
float paramAsFloat(const Node& node, int type, const char* key)
{
    const int index = findParamIndex(type, key);
    return index >= 0 ? static_cast<float>(node.params[index]) : 0.0f;
}

// Returns false for a type without readouts, which makes exportMonitors skip the block. All four
// values are cleared first, so a case sets only those it uses and the rest read as 0.
bool writeMonitor(const Engine& engine, int slot, float v[4])
{
    const Node& node = engine.nodes[slot];
    v[0] = v[1] = v[2] = v[3] = 0.0f;
    switch (node.type)
    {
        case FxCompressor:
        case FxChord:
        case FxRandomNote:
            v[0] = node.monitor[0];
            v[1] = node.monitor[1];
            return true;
        case FxLfo:
            v[0] = node.lfo.targetId;
            v[1] = node.lfo.targetParam;
            v[2] = node.lfo.targetValue;
            return true;
        case PowerSoundLaser:
            v[0] = node.soundLaser.levelDb;
            v[1] = node.soundLaser.onMonitor;
            return true;
        case PowerChance:
            // The logic output goes into the second value, leaving the first at 0, so that it sits
            // in the same place as for a counter.
            v[1] = node.power.logicOutput != 0 ? 1.0f : 0.0f;
            return true;
        case PowerCounter:
            v[0] = static_cast<float>(node.power.counterPosition);
            v[1] = node.power.logicOutput != 0 ? 1.0f : 0.0f;
            return true;
        case PowerGate:
            v[0] = engine.gateOpen(slot) ? 1.0f : 0.0f;
            return true;
        case PowerPrism:
            v[0] = paramAsFloat(node, PowerPrism, "angle");
            return true;
        default:
            return false;
    }
}

} // namespace

// With one power input, two held notes and the controller flag set, the result is 1 + 2 + 1 = 4.
// The two flags add at most 1 each, whatever nonzero value they hold.
int32_t shownPowerSum(const Node& node)
{
    // The notes connected controllers hold on an emitter or laser count once each, and their flag once more.
    return node.power.inputCount + node.power.deadlineCount + node.power.beamHitCount + node.emitter.heldNoteCount
           + (node.power.pressed != 0 ? 1 : 0) + (node.emitter.controllerNote != 0 ? 1 : 0);
}

int exportParticles(const Engine& engine, float* out, int capacity)
{
    // Bounded by the array size as well as by the caller's capacity and the live count; out needs
    // three floats for each particle.
    const int count = boundedCapacity(capacity, engine.particleCount < kMaxParticles ? engine.particleCount : kMaxParticles);
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = engine.particles[i];
        out[3 * i] = static_cast<float>(p.x);
        out[3 * i + 1] = static_cast<float>(p.y);
        out[3 * i + 2] = static_cast<float>(p.size);
    }
    return count;
}

int exportPowered(const Engine& engine, uint32_t* out, int capacity)
{
    const int limit = boundedCapacity(capacity, kExportedPowered);
    int count = 0;
    for (int slot = 0; slot < kMaxNodes && count < limit; ++slot)
    {
        const Node& node = engine.nodes[slot];
        // The sum is used only as a test here, so a block powered solely by held notes is listed
        // too. Skipped slots take no room in the output, and the scan stops once the limit is
        // reached.
        if (node.inUse && shownPowerSum(node) > 0)
            out[count++] = static_cast<uint32_t>(node.id);
    }
    return count;
}

int exportBeams(const Engine& engine, float* out, uint32_t* laserIds, int capacity)
{
    // The same index serves both outputs, so laserIds[i] belongs to the four floats starting at
    // out[4 * i]; laserIds needs room for as many entries as there are segments.
    const int count = boundedCapacity(capacity, engine.beamCount < kMaxBeams ? engine.beamCount : kMaxBeams);
    for (int i = 0; i < count; ++i)
    {
        const Beam& b = engine.beams[i];
        out[4 * i] = static_cast<float>(b.x1);
        out[4 * i + 1] = static_cast<float>(b.y1);
        out[4 * i + 2] = static_cast<float>(b.x2);
        out[4 * i + 3] = static_cast<float>(b.y2);
        if (laserIds != nullptr)
            laserIds[i] = static_cast<uint32_t>(b.laser);
    }
    return count;
}

int Engine::exportPlayheads(Playhead* records, int capacity) const
{
    if (records == nullptr || capacity <= 0)
        return 0;
    int count = 0;
    for (int i = 0; i < activeCount && count < capacity; ++i)
    {
        const Node& node = nodes[activeSlots[i]];
        const NodeSample& sample = node.sample;
        // Blocks without loaded audio have no position to show. The negated comparison also
        // rejects a NaN rate, so the divisions below have a positive divisor.
        if (sample.left == nullptr || sample.frames == 0 || !(sample.sampleRate > 0.0))
            continue;
        if (node.type == SourceSample || node.type == SourceRecorder || node.type == SourceSampleGen)
        {
            // Each sounding voice gets its own record, so one block id can appear several times.
            // The capacity is tested again in the inner loop because a single block can fill the
            // remaining room.
            for (int v = 0; v < kVoicesPerNode && count < capacity; ++v)
            {
                const Voice& voice = node.voices[v];
                // Positions are kept in sample frames and divided by the sample's own rate, not
                // the engine's: frame 22050 of a 44100 Hz sample is shown as 0.5 seconds.
                if (voice.samplePlaying != 0 && voice.stage != EnvelopeStage::Off)
                    records[count++] = { static_cast<uint32_t>(node.id), static_cast<float>(voice.samplePosition / sample.sampleRate) };
            }
        }
        else if (node.type == SourceGranular)
        {
            // Granular blocks report their active grains instead of their voices, under the same
            // capacity rule.
            for (int g = 0; g < NodeSample::kMaxGrains && count < capacity; ++g)
                if (sample.grains[g].active != 0)
                    records[count++] = { static_cast<uint32_t>(node.id), static_cast<float>(sample.grains[g].position / sample.sampleRate) };
        }
    }
    return count;
}

int Engine::exportMonitors(MonitorRecord* records, int capacity) const
{
    if (records == nullptr || capacity <= 0)
        return 0;
    int count = 0;
    for (int i = 0; i < activeCount && count < capacity; ++i)
    {
        const int slot = activeSlots[i];
        MonitorRecord record;
        // The record is stored only when the type has readouts, so the output has no gaps and
        // follows the order of the active list.
        if (writeMonitor(*this, slot, record.values))
        {
            record.block = static_cast<uint32_t>(nodes[slot].id);
            records[count++] = record;
        }
    }
    return count;
}

} // namespace veskmurl::dsp
