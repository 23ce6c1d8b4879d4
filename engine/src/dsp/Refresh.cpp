// Parameter values to DSP state.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::refreshNode(int slot) { (void) slot; }

} // namespace veskmurl::dsp
