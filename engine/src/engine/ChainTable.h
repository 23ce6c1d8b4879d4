#pragma once
// Processing chains: depth-first walks over connected groups of audio sources and effects.
#include "engine/Node.h"

#include <cstdint>

namespace veskmurl::dsp {

struct ChainRange
{
    uint16_t start = 0;
    uint16_t length = 0;
};

struct ChainTable
{
    static constexpr uint16_t kNoChain = 0xFFFF;

    uint16_t order[kMaxNodes] {};     // node slots, chain after chain
    ChainRange chains[kMaxNodes];
    uint16_t chainOf[kMaxNodes];      // chain number per slot, kNoChain when in none
    int32_t chainCount = 0;

    ChainTable()
    {
        for (auto& c : chainOf)
            c = kNoChain;
    }
};

/// True when chain i of `table` has no identical counterpart (same slots in the same order) in
/// `other`.
bool chainChanged(const ChainTable& table, int i, const ChainTable& other);

} // namespace veskmurl::dsp
