// Renders one processing chain into the chain buses.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::renderChain(int chain, int32_t frames)
{
    float* left = buses[ChainLeft];
    float* right = buses[ChainRight];
    for (int32_t i = 0; i < frames; ++i)
        left[i] = right[i] = 0.0f;
    liveInputUsed = false;

    const ChainRange range = currentChains.chains[chain];
    for (int k = 0; k < range.length; ++k)
    {
        const Node& node = nodes[currentChains.order[range.start + k]];
        if (node.type != SourceAudioIn)
            continue;
        // The live input, at the slice offset, times the block's gain.
        liveInputUsed = true;
        const float* inLeft = inputLeft != nullptr ? inputLeft + inputOffset : nullptr;
        const float* inRight = inputRight != nullptr ? inputRight + inputOffset : inLeft;
        const double gain = node.params[0];
        for (int32_t i = 0; i < frames; ++i)
        {
            left[i] += inLeft != nullptr ? static_cast<float>(inLeft[i] * gain) : 0.0f;
            right[i] += inRight != nullptr ? static_cast<float>(inRight[i] * gain) : 0.0f;
        }
    }
}

} // namespace veskmurl::dsp
