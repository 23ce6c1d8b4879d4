// The LFO and arpeggiator-clock steps of the tick. They change nothing until LFOs and the
// arpeggiator clock are built; the tick already calls them in their place.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::applyLfos() {}

void Engine::stepArpeggiators() {}

} // namespace veskmurl::dsp
