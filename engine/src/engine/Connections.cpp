// Which blocks connect, the stamps that order connections, and the exported pair list.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

#include <algorithm>

namespace veskmurl::dsp {

bool canConnect(BlockKind from, BlockKind to)
{
    // The relation is directed: an audio source may feed a listener, but a listener feeds nothing.
    // withinCatchment therefore asks in both directions before it rejects a pair.
    switch (from)
    {
    case BlockKind::AudioSource:
        return to == BlockKind::PreEffect || to == BlockKind::PostEffect || to == BlockKind::PowerEffect
            || to == BlockKind::Logic || to == BlockKind::Controller || to == BlockKind::Listener
            || to == BlockKind::Modulator;
    case BlockKind::PowerSource:
        return to == BlockKind::PowerEffect || to == BlockKind::Logic || to == BlockKind::Controller;
    case BlockKind::Gate:
        return to == BlockKind::PowerEffect || to == BlockKind::Logic;
    default:
        return false;
    }
}

// Keeps both halves of the matrix and the stamp in step. Switching on a pair that is already
// connected gives it a new stamp and so moves it to the end of the order, which is why
// updateAdjacency calls this only on a change.
void setEdge(ConnectionGraph& graph, int a, int b, bool on)
{
    const uint64_t bitB = uint64_t(1) << (b & 63);
    const uint64_t bitA = uint64_t(1) << (a & 63);
    uint32_t& stamp = a < b ? graph.stamps[a][b] : graph.stamps[b][a];
    if (on)
    {
        graph.adjacency[a][b >> 6] |= bitB;
        graph.adjacency[b][a >> 6] |= bitA;
        stamp = ++graph.stampCounter;
    }
    else
    {
        graph.adjacency[a][b >> 6] &= ~bitB;
        graph.adjacency[b][a >> 6] &= ~bitA;
        stamp = 0;
    }
}

// The receiving block's catchment sets the range, except that a modulator uses its own whichever
// side it is on; between two modulators, a's counts.
bool Engine::withinCatchment(int a, int b) const
{
    if (a == b || !nodes[a].inUse || !nodes[b].inUse)
        return false;
    const BlockDef& da = blockCatalogue[nodes[a].type];
    const BlockDef& db = blockCatalogue[nodes[b].type];
    double r = 0.0;
    if (da.kind == BlockKind::Modulator)
        r = da.catchment;
    else if (db.kind == BlockKind::Modulator)
        r = db.catchment;
    else if (canConnect(da.kind, db.kind))
        r = db.catchment;
    else if (canConnect(db.kind, da.kind))
        r = da.catchment;
    else
        return false;
    const double dx = nodes[a].x - nodes[b].x;
    const double dy = nodes[a].y - nodes[b].y;
    // Comparing squares avoids a root, and the edge is inside: a catchment of 5 with offsets 3 and
    // 4 gives 25 >= 25, so they connect.
    return r * r >= dx * dx + dy * dy;
}

bool Engine::updateAdjacency(int slot)
{
    bool changed = false;
    const bool present = nodes[slot].inUse;
    for (int k = 0; k < kMaxNodes; ++k)
    {
        if (k == slot)
            continue;
        // A slot no longer in use wants no connections, so the same loop also clears the row of a
        // removed block.
        const bool want = present && withinCatchment(slot, k);
        if (want != graph.connected(slot, k))
        {
            setEdge(graph, slot, k, want);
            changed = true;
        }
    }
    return changed;
}

// savedRow is the slot's adjacency row from before the change; comparing it with the present row
// yields the events to log.
void Engine::relinkNode(int slot, const uint64_t (&savedRow)[ConnectionGraph::kWordsPerRow])
{
    const int32_t id = nodes[slot].id;
    for (int i = 0; i < activeCount; ++i)
    {
        const int k = activeSlots[i];
        const bool was = (savedRow[k >> 6] >> (k & 63)) & 1u;
        const bool is = graph.connected(slot, k);
        if (was != is)
            logEvent(is ? EventType::Connect : EventType::Disconnect, id, nodes[k].id);
    }
    // The new chains go to the pending table only. process sees chainsChanged before its next
    // slice and swaps or fades, so the table being rendered stays intact.
    buildChains(pendingChains);
    chainsChanged = true;
    recountPower();
    for (int i = 0; i < activeCount; ++i)
        resolveSource(activeSlots[i]);
    releaseStaleStageNotes();
}

bool Engine::setConnectionOrder(int a, int b)
{
    if (a == b || !graph.connected(a, b))
        return false;
    uint32_t& stamp = a < b ? graph.stamps[a][b] : graph.stamps[b][a];
    stamp = ++graph.stampCounter;
    return true;
}

int Engine::exportConnections(int32_t* pairs, int capacity)
{
    // Capacity counts pairs, so the caller needs room for twice as many integers. When the limit
    // cuts the list, pairs are kept by slot order, before the sort.
    const int limit = std::min(capacity, kPairScratch);
    if (limit <= 0 || pairs == nullptr)
        return 0;
    // Entry: stamp in the high 32 bits, then the two slots; stamps of connected pairs are unique,
    // so sorting the entries sorts by stamp.
    int count = 0;
    for (int i = 0; i < kMaxNodes && count < limit; ++i)
    {
        if (!nodes[i].inUse)
            continue;
        // Starting above i visits each pair once and makes i the smaller slot, matching the
        // [min][max] layout of the stamps.
        for (int k = i + 1; k < kMaxNodes && count < limit; ++k)
            if (graph.connected(i, k))
                pairScratch[count++] = (static_cast<uint64_t>(graph.stamps[i][k]) << 32) | (static_cast<uint64_t>(i) << 16) | static_cast<uint64_t>(k);
    }
    std::sort(pairScratch, pairScratch + count);
    for (int n = 0; n < count; ++n)
    {
        // Undoes the packing: stamp 3 with slots 2 and 5 was stored as (3 << 32) | (2 << 16) | 5,
        // giving i = 2 and k = 5.
        const int i = static_cast<int>((pairScratch[n] >> 16) & 0xFFFF);
        const int k = static_cast<int>(pairScratch[n] & 0xFFFF);
        pairs[2 * n] = nodes[i].id;
        pairs[2 * n + 1] = nodes[k].id;
    }
    return count;
}

} // namespace veskmurl::dsp
