#pragma once
// Small shared pieces of the note code: command fields, block-type groups and power.
#include "notes/NoteParams.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp::notes {

/// The MIDI channel of a note command: x truncated toward zero, clamped to 0..15.
inline int32_t commandChannel(const Command& c)
{
    const int32_t ch = saturatingTrunc<int32_t>(c.x);
    return ch < 0 ? 0 : (ch > 15 ? 15 : ch);
}

inline BlockKind kindOf(const Node& node) { return blockCatalogue[node.type].kind; }

inline bool isSampleType(int type)
{
    return type == SourceRecorder || type == SourceSample || type == SourceSampleGen;
}

/// An audio source counts as powered while any power input, deadline, beam or press holds it.
inline bool sourcePowered(const Node& node)
{
    const NodePower& p = node.power;
    return p.inputCount + p.deadlineCount + p.beamHitCount + p.pressed >= 1;
}

/// The rate of the sample attached to a block, or the engine's rate without one.
inline double attachedRate(const Node& node, int32_t engineRate)
{
    return node.sample.sampleRate > 0.0 ? node.sample.sampleRate : static_cast<double>(engineRate);
}

inline int32_t lround32(double v) { return roundToInt32(v); }

/// Gives a voice the envelope times found for its source (envelopeOf).
inline void takeEnvelope(Voice& voice, const EnvelopeTimes& times)
{
    voice.attack = times.attack;
    voice.decay = times.decay;
    voice.sustain = times.sustain;
    voice.release = times.release;
}

/// Calls fn(slot) for every block connected to `slot`, in slot order (for order-free questions:
/// sums and flags; anything whose order shows walks the active list instead).
template <typename Fn>
void forEachNeighbour(const Engine& e, int slot, Fn fn)
{
    for (int w = 0; w < ConnectionGraph::kWordsPerRow; ++w)
        for (uint64_t bits = e.graph.adjacency[slot][w]; bits != 0; bits &= bits - 1)
            fn(w * 64 + __builtin_ctzll(bits));
}

/// Calls fn(slot) for every block of the chain `slot` belongs to, in chain order, as the chains
/// were last rebuilt (pendingChains); nothing for a block in no chain.
template <typename Fn>
void forEachInChain(const Engine& e, int slot, Fn fn)
{
    const uint16_t chain = e.pendingChains.chainOf[slot];
    if (chain == ChainTable::kNoChain)
        return;
    const ChainRange range = e.pendingChains.chains[chain];
    for (int k = 0; k < range.length; ++k)
        fn(static_cast<int>(e.pendingChains.order[range.start + k]));
}

} // namespace veskmurl::dsp::notes
