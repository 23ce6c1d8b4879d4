// The editor tick: the page draws the running engine and follows native parameter changes from
// what the tick pushes, on every vertical blank (at most one tick per 12.67 ms) or, when vertical
// blanks stop (a hidden or minimised window), from the 30 ms timer once 100 ms have passed.
#include "BridgeEvents.h"
#include "ForegroundWindow.h"
#include "VeskMurlEditor.h"
#include "../processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {
namespace {

// 79 ticks a second at most: a 60 Hz display ticks every blank, a 144 Hz one every second blank.
constexpr double kVBlankTickMs = 12.666666666666668;
constexpr double kTimerTickMs = 100.0;

// Appends the numbers of one record to a flat array (floats widened to doubles).
void addNumbers(std::initializer_list<double> values, juce::Array<juce::var>& into)
{
    for (const auto v : values)
        into.add(v);
}

} // namespace

double VeskMurlEditor::nowMs() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void VeskMurlEditor::onVBlank()
{
    if (nowMs() - lastTickMs >= kVBlankTickMs)
        tick();
}

void VeskMurlEditor::timerCallback()
{
    if (nowMs() - lastTickMs > kTimerTickMs)
        tick();
}

void VeskMurlEditor::tick()
{
    lastTickMs = nowMs();
    ++ticks;
    processor.renderWhenHostIdle();

    const bool foreground = foregroundTest ? foregroundTest(*this) : isEditorWindowForeground(*this);
    if (foreground != wasForeground)
    {
        wasForeground = foreground;
        if (!foreground)
        {
            emit(toPage::kKeysLost, juce::var(new juce::DynamicObject()));
            processor.releaseKeyboardNotes();
        }
    }

    const int mode = processor.getPowerMode();
    const bool playing = processor.isHostPlaying();
    const int hostState = (mode << 1) | (playing ? 1 : 0);
    if (hostState != lastHostState)
    {
        lastHostState = hostState;
        auto* state = new juce::DynamicObject();
        state->setProperty("mode", mode);
        state->setProperty("playing", playing);
        emit(toPage::kHostState, juce::var(state));
    }

    const auto* snapshot = processor.takeSnapshot();
    if (snapshot != nullptr)
        processor.syncToggleStates(*snapshot);
    processor.flushAutomationValues();

    const auto changes = processor.takePendingParamChanges();
    if (!changes.empty())
    {
        juce::Array<juce::var> values;
        values.ensureStorageAllocated(static_cast<int>(changes.size()));
        for (const auto& change : changes)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty("id", change.blockId);
            entry->setProperty("param", juce::String::fromUTF8(change.param.c_str()));
            entry->setProperty("value", change.value);
            values.add(juce::var(entry));
        }
        auto* payload = new juce::DynamicObject();
        payload->setProperty("values", values);
        emit(toPage::kParamValues, juce::var(payload));
    }

    if (snapshot != nullptr)
    {
        emit(toPage::kSnapshot, flattenSnapshot(*snapshot));
        ++snapshotsSent;
    }
}

double VeskMurlEditor::snapshotsSentPerSecond()
{
    const double now = nowMs();
    const double elapsed = now - statsTimeMs;
    const double rate = statsTimeMs > 0.0 && elapsed > 0.0 ? snapshotsSent * 1000.0 / elapsed : 0.0;
    statsTimeMs = now;
    snapshotsSent = 0;
    return rate;
}

juce::var VeskMurlEditor::flattenSnapshot(const EngineSnapshot& s)
{
    // Counts come from the rendering thread's copy; they are clamped to the capacities so a bad
    // count can never read past an array.
    auto count = [](int32_t n, int capacity) { return juce::jlimit(0, capacity, static_cast<int>(n)); };

    juce::Array<juce::var> particles, connections, powered, beams, playheads, monitors;
    const int particleCount = count(s.particleCount, EngineSnapshot::kMaxParticles);
    particles.ensureStorageAllocated(particleCount * 3);
    for (int i = 0; i < particleCount; ++i)
        addNumbers({ s.particles[i].x, s.particles[i].y, s.particles[i].size }, particles);

    const int connectionCount = count(s.connectionCount, EngineSnapshot::kMaxConnections);
    connections.ensureStorageAllocated(connectionCount * 2);
    for (int i = 0; i < connectionCount; ++i)
    {
        connections.add(s.connections[i].from);
        connections.add(s.connections[i].to);
    }
    for (int i = 0; i < count(s.poweredCount, EngineSnapshot::kMaxBlocks); ++i)
        powered.add(s.powered[i]);
    for (int i = 0; i < count(s.beamCount, EngineSnapshot::kMaxBeams); ++i)
        addNumbers({ s.beams[i].x1, s.beams[i].y1, s.beams[i].x2, s.beams[i].y2 }, beams);
    for (int i = 0; i < count(s.playheadCount, EngineSnapshot::kMaxPlayheads); ++i)
        addNumbers({ s.playheads[i].block, s.playheads[i].position }, playheads);
    for (int i = 0; i < count(s.monitorCount, EngineSnapshot::kMaxMonitors); ++i)
    {
        const auto& m = s.monitors[i];
        // The four values are the engine's floats, carried bit for bit.
        float values[4];
        std::memcpy(values, m.values, sizeof(values));
        addNumbers({ m.block, values[0], values[1], values[2], values[3] }, monitors);
    }

    auto* payload = new juce::DynamicObject();
    payload->setProperty("view", s.view);
    payload->setProperty("particles", particles);
    payload->setProperty("connections", connections);
    payload->setProperty("powered", powered);
    payload->setProperty("beams", beams);
    payload->setProperty("playheads", playheads);
    payload->setProperty("monitors", monitors);
    return juce::var(payload);
}

} // namespace veskmurl::plugin
