/*
 * Keeps one bit per node slot: slot / 64 picks the word and slot % 64 the bit, so slot 70 is bit 6
 * of word 1. Callers must keep slots within 0..511.
 */
#pragma once
// A set of node slots (512 bits).
#include <cstdint>

namespace veskmurl::dsp {

struct SlotSet
{
    uint64_t words[8] {};

    bool test(int slot) const { return (words[slot >> 6] >> (slot & 63)) & 1u; }
    void set(int slot) { words[slot >> 6] |= uint64_t(1) << (slot & 63); }
    void clear(int slot) { words[slot >> 6] &= ~(uint64_t(1) << (slot & 63)); }
    void clearAll()
    {
        for (auto& w : words)
            w = 0;
    }
    bool empty() const
    {
        for (auto w : words)
            if (w != 0)
                return false;
        return true;
    }
};

} // namespace veskmurl::dsp
