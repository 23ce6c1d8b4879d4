// The power.chance draw.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

bool Engine::rollChance(Node& node)
{
    const float u = node.rng.nextUnit24();
    return node.params[0] > static_cast<double>(u); // chance 0 never fires, 1 always does
}

} // namespace veskmurl::dsp
