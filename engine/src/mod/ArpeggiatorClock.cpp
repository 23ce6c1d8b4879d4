// The arpeggiator clock: beat slots of a synced arpeggiator, or a free-running period in ticks.
// Per-hit arpeggiators are stepped by their triggers instead.
#include "notes/NoteParams.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

void Engine::stepArpeggiators()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        NodeNotes& notes = nodes[slot].notes;
        if (notes.noteDriven == 0 || notes.machinePlaying == 0)
            continue;
        const int a = findNoteModifiers(slot).arpeggiator;
        if (a < 0)
            continue;
        const double* p = nodes[a].params;
        if (p[param::kArpPerHit] != 0.0)
            continue;

        bool step = false;
        if (p[param::kArpSync] != 0.0)
        {
            // The small bias keeps a slot boundary that the summed beat just misses on its tick.
            constexpr double kShortestDivision = 1.0 / 64.0; // beats
            const int64_t beatSlot = saturatingFloor<int64_t>(beatAtTick / std::fmax(p[param::kArpDivision], kShortestDivision) + 1e-9);
            if (beatSlot != notes.arpBeatSlot)
            {
                notes.arpBeatSlot = beatSlot;
                step = true;
            }
        }
        else
        {
            // Steps per second to ticks per step: 0.25 to 60 steps per second.
            const int32_t period = roundToInt32(240.0 / clampValue(p[param::kArpSpeed], 0.25, 60.0));
            if (++notes.arpTickCounter >= (period > 1 ? period : 1))
            {
                notes.arpTickCounter = 0;
                step = true;
            }
        }
        if (step)
        {
            arpeggiatorStep = 1;
            retriggerNotes(slot, false, false);
            arpeggiatorStep = 0;
        }
    }
}

} // namespace veskmurl::dsp
