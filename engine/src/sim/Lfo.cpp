// LFO bookkeeping of driven parameters.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::setLfoBase(int slot, int param, double value)
{
    NodeLfo& lfo = nodes[slot].lfo;
    if (param >= 0 && param < kMaxParams && ((lfo.drivenMask >> param) & 1u))
        lfo.base[param] = value;
}

} // namespace veskmurl::dsp
