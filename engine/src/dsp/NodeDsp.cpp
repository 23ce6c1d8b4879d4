/*
 * Puts the record of one effect type into its default state, constructing it in place inside a
 * block's NodeDsp.
 */
#include "NodeDsp.h"

#include "veskmurl/Catalogue.h"

#include <new>

namespace veskmurl::dsp {

// No destructor runs for the record being replaced, so a record that came to own memory would leak
// it here. A type with no case leaves the block's state as it was.
void prepareEffectState(NodeDsp& dsp, uint16_t type)
{
    // Placement construction makes the type's record the live member of the union.
    switch (type)
    {
    case FxEq: new (&dsp.eq) EqState(); break;
    case FxFilter: new (&dsp.filter) FilterState(); break;
    case FxAutoWah: new (&dsp.autoWah) AutoWahState(); break;
    case FxChomp: new (&dsp.chomp) ChompState(); break;
    case FxBitCrusher: new (&dsp.bitCrusher) BitCrusherState(); break;
    case FxChopper: new (&dsp.chopper) ChopperState(); break;
    case FxPhaser: new (&dsp.phaser) PhaserState(); break;
    case FxVolume: new (&dsp.volume) VolumeState(); break;
    case FxDistortion: new (&dsp.distortion) DistortionState(); break;
    case FxReverb: new (&dsp.reverb) ReverbState(); break;
    case FxStereoDelay: new (&dsp.stereoDelay) StereoDelayState(); break;
    case FxChorus: new (&dsp.chorus) ChorusState(); break;
    case FxPitchShifter: new (&dsp.pitchShifter) PitchShifterState(); break;
    default: break;
    }
}

} // namespace veskmurl::dsp
