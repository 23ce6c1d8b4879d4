// Processing chains: depth-first walks in connection order over audio sources and effects.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// Kinds that take part in connections but are never walked into a chain.
bool outsideChains(BlockKind kind)
{
    return kind == BlockKind::PowerEffect || kind == BlockKind::Logic || kind == BlockKind::Controller
        || kind == BlockKind::Listener || kind == BlockKind::Modulator;
}

} // namespace

// Each active, eligible slot not yet visited starts a chain, and a depth-first walk collects all
// it can reach. Only chainCount and chainOf are reset, so entries of order and chains beyond the
// new count may be left from an earlier build and must not be read.
void Engine::buildChains(ChainTable& table) const
{
    table.chainCount = 0;
    for (auto& c : table.chainOf)
        c = ChainTable::kNoChain;

    // Position in the active list, for the tie-break on equal stamps; -1 marks slots that can never
    // join a chain (not active, or of an excluded kind).
    int16_t position[kMaxNodes];
    for (auto& p : position)
        p = -1;
    for (int i = 0; i < activeCount; ++i)
        if (!outsideChains(blockCatalogue[nodes[activeSlots[i]].type].kind))
            position[activeSlots[i]] = static_cast<int16_t>(i);

    SlotSet visited;
    uint16_t stack[kMaxNodes];
    int length = 0;
    for (int i = 0; i < activeCount; ++i)
    {
        const int s = activeSlots[i];
        if (visited.test(s) || position[s] < 0)
            continue;
        const int chain = table.chainCount++;
        const int start = length;
        visited.set(s);
        table.order[length++] = static_cast<uint16_t>(s);
        int depth = 0;
        // A slot is marked visited when pushed, so it enters the stack at most once and kMaxNodes
        // entries are enough.
        stack[depth++] = static_cast<uint16_t>(s);
        while (depth > 0)
        {
            const int c = stack[depth - 1];
            int best = -1;
            uint32_t bestStamp = 0;
            for (int w = 0; w < ConnectionGraph::kWordsPerRow; ++w)
            {
                uint64_t bits = graph.adjacency[c][w] & ~visited.words[w];
                while (bits != 0)
                {
                    const int t = w * 64 + __builtin_ctzll(bits);
                    // Clears the lowest set bit, the one just turned into t, so the loop ends once
                    // each neighbour has been seen.
                    bits &= bits - 1;
                    if (position[t] < 0)
                        continue;
                    const uint32_t stamp = graph.stamp(c, t);
                    // The lowest stamp wins. If A joins B with stamp 5 and C with stamp 3, C and
                    // whatever it leads to come before B, unless B is reached through C.
                    if (best < 0 || stamp < bestStamp || (stamp == bestStamp && position[t] < position[best]))
                    {
                        best = t;
                        bestStamp = stamp;
                    }
                }
            }
            // At a dead end the walk steps back one slot and scans its neighbours again, which
            // finds branches not yet taken.
            if (best < 0)
            {
                --depth;
                continue;
            }
            visited.set(best);
            table.order[length++] = static_cast<uint16_t>(best);
            stack[depth++] = static_cast<uint16_t>(best);
        }
        table.chains[chain].start = static_cast<uint16_t>(start);
        table.chains[chain].length = static_cast<uint16_t>(length - start);
        for (int k = start; k < length; ++k)
            table.chainOf[table.order[k]] = static_cast<uint16_t>(chain);
    }
}

bool chainChanged(const ChainTable& table, int i, const ChainTable& other)
{
    const ChainRange range = table.chains[i];
    // An empty chain has no first slot to look up, so it counts as changed.
    if (range.length == 0)
        return true;
    // Looking up the first slot alone is enough, since identical chains must hold it at the same
    // place.
    const uint16_t counterpart = other.chainOf[table.order[range.start]];
    if (counterpart == ChainTable::kNoChain)
        return true;
    const ChainRange match = other.chains[counterpart];
    // Equal lengths keep the loop below inside the other chain's range. The order matters too: 2,
    // 5, 7 against 2, 7, 5 is a change.
    if (match.length != range.length)
        return true;
    for (int k = 0; k < range.length; ++k)
        if (table.order[range.start + k] != other.order[match.start + k])
            return true;
    return false;
}

} // namespace veskmurl::dsp
