// AddBlock, RemoveBlock, MoveBlock and SetParam.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

#include <cstring>

namespace veskmurl::dsp {

namespace {

// Carries out the block commands while keeping node slots, activeSlots and the connection graph in
// step. Adding, removing and moving share one sequence: save the slot's old adjacency row, call
// updateAdjacency, then give the old row to relinkNode. Removal ends in one of two ways: a slot in
// no current chain is released at once, while one still being rendered is marked retiring and
// waits for finishRetiring.
constexpr uint64_t kNodeSeedMask = 0x6a1a5eed; // mixed into the id so id 0..n streams differ in state too

using Row = uint64_t[ConnectionGraph::kWordsPerRow];

void saveRow(const ConnectionGraph& graph, int slot, Row& row)
{
    // A copy is needed because updateAdjacency rewrites the row that relinkNode has to compare
    // against.
    std::memcpy(row, graph.adjacency[slot], sizeof(Row));
}

bool isSampleSource(int type)
{
    return type == SourceRecorder || type == SourceSample || type == SourceSampleGen;
}

} // namespace

void Engine::addBlock(const Command& c)
{
    // Id 0 is refused, and a duplicate id leaves the existing block as it is.
    if (c.id == 0 || findSlot(c.id) >= 0)
        return;
    int slot = -1;
    // Takes the lowest free slot. A retiring slot is passed over because the current chain still
    // renders from it; with no slot left the command is dropped.
    for (int i = 0; i < kMaxNodes; ++i)
        if (!nodes[i].inUse && !nodes[i].retiring)
        {
            slot = i;
            break;
        }
    if (slot < 0)
        return;

    resetNode(slot);
    Node& node = nodes[slot];
    const BlockDef& def = blockCatalogue[c.blockType];
    node.inUse = true;
    node.id = c.id;
    node.type = c.blockType;
    node.x = c.x;
    node.y = c.y;
    node.serial = nextSerial++;
    node.addedAt = now;
    for (int i = 0; i < def.paramCount; ++i)
        node.params[i] = def.params[i].defaultValue;
    // Has to follow the defaults loop, since the base angle is read from params[0].
    if (node.type == PowerLaser)
        node.laser.baseAngle = node.params[0];
    // Going through uint32_t keeps the upper 32 bits zero. Id 1 gives the seed 0x6a1a5eec and the
    // stream 1.
    const uint64_t id = static_cast<uint32_t>(c.id);
    node.rng.seed(id ^ kNodeSeedMask, id);

    prepareEffectState(node.dsp, node.type);
    allocateResources(node, slot);
    refreshNode(slot);
    // Appending keeps the list in order of addition, which buildChains relies on to number chains
    // and break ties.
    activeSlots[activeCount++] = static_cast<uint16_t>(slot);

    Row saved;
    saveRow(graph, slot, saved);
    updateAdjacency(slot);
    relinkNode(slot, saved);
}

void Engine::removeBlock(const Command& c)
{
    const int slot = findSlot(c.id);
    if (slot < 0)
        return;
    Node& node = nodes[slot];

    // Logs one GateOff for the block, however many of its voices are active.
    for (const Voice& voice : node.voices)
        if (voice.active)
        {
            logEvent(EventType::GateOff, node.id, 0);
            break;
        }
    if (node.type == PowerLaser || node.type == PowerSoundLaser)
        clearBeamHits(slot);
    // Drops this slot from the laser hits of the active nodes, so a later block in the same slot
    // does not inherit them.
    for (int i = 0; i < activeCount; ++i)
        nodes[activeSlots[i]].laser.hits.clear(slot);

    node.inUse = false;
    // Compacts in place and keeps the order: removing 7 from 4, 7, 2 leaves 4, 2.
    int to = 0;
    for (int i = 0; i < activeCount; ++i)
        if (activeSlots[i] != slot)
            activeSlots[to++] = activeSlots[i];
    activeCount = to;

    Row saved;
    saveRow(graph, slot, saved);
    updateAdjacency(slot);
    relinkNode(slot, saved);

    if (currentChains.chainOf[slot] == ChainTable::kNoChain)
    {
        releaseResources(node);
        resetNode(slot);
        claimWaitingInstances();
        return;
    }
    // The chain that holds the block is still being rendered: it fades out with the block in it,
    // and the slot is released at the swap (finishRetiring). An inner engine is unbound now, since
    // its owner may destroy it once the stage block is gone.
    node.retiring = true;
    if (node.type == SourceStage && node.poolSlot >= 0)
    {
        const int stage = node.poolSlot;
        // The back pointer is cleared first, while innerEngines still leads to the inner engine.
        if (innerEngines[stage] != nullptr)
            innerEngines[stage]->boundParent = nullptr;
        innerEngines[stage] = nullptr;
        stageNoteCounts[stage] = 0;
        float* out = innerOutput.data() + static_cast<size_t>(stage) * 2 * kBusFrames;
        for (int i = 0; i < 2 * kBusFrames; ++i)
            out[i] = 0.0f;
    }
}

void Engine::finishRetiring()
{
    bool released = false;
    for (int slot = 0; slot < kMaxNodes; ++slot)
    {
        Node& node = nodes[slot];
        if (node.retiring && currentChains.chainOf[slot] == ChainTable::kNoChain)
        {
            releaseResources(node);
            resetNode(slot);
            released = true;
        }
    }
    // Claims once, after the whole pass, so that waiting nodes can choose from everything
    // released.
    if (released)
        claimWaitingInstances();
}

void Engine::moveBlock(const Command& c)
{
    const int slot = findSlot(c.id);
    if (slot < 0)
        return;
    nodes[slot].x = c.x;
    nodes[slot].y = c.y;
    Row saved;
    saveRow(graph, slot, saved);
    // A move that leaves the connections unchanged skips the relinking.
    if (updateAdjacency(slot))
        relinkNode(slot, saved);
}

void Engine::setParam(const Command& c)
{
    const int slot = findSlot(c.id);
    if (slot < 0)
        return;
    Node& node = nodes[slot];
    const BlockDef& def = blockCatalogue[node.type];
    const int param = c.param;
    if (param >= def.paramCount)
        return;

    constexpr int kReverse = 2;
    bool reverseFlipped = false;
    // Compared before the new value is stored below. Only crossing zero counts, so going from 1 to
    // 2 is no flip.
    if (isSampleSource(node.type) && param == kReverse)
        reverseFlipped = (node.params[kReverse] != 0.0) != (c.value != 0.0);

    node.params[param] = c.value;
    setLfoBase(slot, param, c.value);
    if (node.type == PowerLaser && param == 0)
        node.laser.baseAngle = c.value;

    if (reverseFlipped && node.sample.left != nullptr)
    {
        const int start = findParamIndex(node.type, "startPosition");
        const double lastFrame = static_cast<double>(node.sample.frames - 1);
        for (Voice& voice : node.voices)
        {
            if (!voice.active)
                continue;
            // Active voices restart from the start position, converted from seconds to frames: 2 s
            // at 44100 Hz is frame 88200, held to the last frame. A negative position, or one that
            // is not a number, becomes 0.
            const double position = start >= 0 ? node.params[start] * node.sample.sampleRate : 0.0;
            voice.samplePlaying = 1;
            voice.stage = EnvelopeStage::Attack;
            voice.samplePosition = position > 0.0 ? (position < lastFrame ? position : lastFrame) : 0.0;
        }
    }

    // The index is set only for the length of the refreshNode call and returns to 255 afterwards.
    node.changedParam = static_cast<uint8_t>(param);
    refreshNode(slot);
    node.changedParam = 255;

    if (node.type == PowerToggle)
        recountPower();

    constexpr int kKeepParticles = 1;
    // Applies to a stage that is not sounding: its inner engine is sent the stop again, with x = 1
    // only if the world is playing and particles are to be kept.
    if (node.type == SourceStage && param == kKeepParticles && node.power.sounding == 0)
    {
        if (Engine* inner = findInner(node.id))
        {
            Command stop;
            stop.type = CommandType::WorldPower;
            stop.value = 0.0;
            stop.x = (playing && node.params[kKeepParticles] != 0.0) ? 1.0 : 0.0;
            applyInto(*inner, stop);
        }
    }

    if (node.type == FxChord || node.type == FxArpeggiator || node.type == FxRandomNote)
    {
        // Uses the pending chains, not the ones being rendered, so the note-driven members are
        // retriggered according to the newest wiring.
        const uint16_t chain = pendingChains.chainOf[slot];
        if (chain != ChainTable::kNoChain)
        {
            const ChainRange range = pendingChains.chains[chain];
            for (int i = 0; i < range.length; ++i)
            {
                const int s = pendingChains.order[range.start + i];
                if (isNoteDriven(s))
                    retriggerNotes(s, false, false);
            }
        }
    }

    // A controller's change reaches the audio sources connected to it directly, and each is
    // resolved again.
    if (def.kind == BlockKind::Controller)
        for (int i = 0; i < activeCount; ++i)
        {
            const int s = activeSlots[i];
            if (graph.connected(slot, s) && blockCatalogue[nodes[s].type].kind == BlockKind::AudioSource)
                resolveSource(s);
        }
}

} // namespace veskmurl::dsp
