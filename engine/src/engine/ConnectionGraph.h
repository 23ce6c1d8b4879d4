#pragma once
// The undirected connection graph over the 512 node slots, with the order in which each
// connection was made.
#include "engine/Node.h"
#include "veskmurl/Catalogue.h"

#include <cstdint>

namespace veskmurl::dsp {

struct ConnectionGraph
{
    static constexpr int kWordsPerRow = kMaxNodes / 64;

    uint64_t adjacency[kMaxNodes][kWordsPerRow] {}; // symmetric, never (a, a)
    uint32_t stamps[kMaxNodes][kMaxNodes] {};       // pair {a, b} at [min][max]; 0 while not connected
    uint32_t stampCounter = 0;                      // last stamp given

    bool connected(int a, int b) const { return (adjacency[a][b >> 6] >> (b & 63)) & 1u; }
    uint32_t stamp(int a, int b) const { return a < b ? stamps[a][b] : stamps[b][a]; }
};

/// True when a block of kind `from` may feed a block of kind `to` (modulators are handled by
/// Engine::withinCatchment).
bool canConnect(BlockKind from, BlockKind to);

/// Sets or clears the pair (a, b); a new connection takes the next stamp.
void setEdge(ConnectionGraph& graph, int a, int b, bool on);

} // namespace veskmurl::dsp
