// Laser beams and the blocks they touch.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::clearBeamHits(int slot)
{
    NodeLaser& laser = nodes[slot].laser;
    for (int i = 0; i < activeCount; ++i)
    {
        const int k = activeSlots[i];
        if (!laser.hits.test(k) || blockCatalogue[nodes[k].type].kind == BlockKind::Logic)
            continue;
        if (nodes[k].power.beamHitCount > 0)
            --nodes[k].power.beamHitCount;
    }
    laser.hits.clearAll();
    laser.beamActive = 0;
}

} // namespace veskmurl::dsp
