// Notes, voices and controllers.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::noteOnOff(const Command& command) { (void) command; }

void Engine::noteExpression(const Command& command) { (void) command; }

void Engine::retriggerNotes(int slot, bool trigger, bool keep)
{
    (void) slot;
    (void) trigger;
    (void) keep;
}

void Engine::resolveSource(int slot) { (void) slot; }

void Engine::releaseStaleStageNotes() {}

void Engine::notePitch(int slot, int voice, double glideSeconds)
{
    (void) slot;
    (void) voice;
    (void) glideSeconds;
}

// Reads a stored flag and does not look at the note list or the connections, so the answer is only
// as current as the last write to noteDriven.
bool Engine::isNoteDriven(int slot) const { return nodes[slot].notes.noteDriven != 0; }

} // namespace veskmurl::dsp
