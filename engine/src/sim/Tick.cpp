// The simulation tick and the power model.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::simulateTick()
{
    const double tickTempo = tempo;
    // One tick is 1/240 s: the beat advances by the tempo that held when the tick began.
    beatAtTick += tickTempo / 60.0 / 240.0;
}

void Engine::recountPower() {}

void Engine::restartTransport(double beat)
{
    beatAtTick = beat;
}

} // namespace veskmurl::dsp
