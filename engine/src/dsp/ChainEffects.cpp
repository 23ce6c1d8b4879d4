// The effect step of a chain: each effect block processes both chain buses in place.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// These are positions in node.params, not parameter values.
constexpr int kCompressorMakeup = 5;
constexpr int kConvolverMix = 0;

} // namespace

// Effects overwrite left and right, so the next call for the chain reads this one's output and the
// order of calls is audible. Source nodes may be passed too: they reach the default case and
// change nothing.
void Engine::renderEffect(Node& node, float* left, float* right, int32_t n)
{
    NodeDsp& dsp = node.dsp;
    const WavetableBank* bank = wavetableBank.get();
    switch (node.type)
    {
    case FxAutoWah: renderAutoWah(dsp.autoWah, left, right, n); break;
    case FxBitCrusher: renderBitCrusher(dsp.bitCrusher, left, right, n); break;
    case FxChomp: renderChomp(dsp.chomp, left, right, n); break;
    case FxChopper: renderChopper(dsp.chopper, left, right, n, bank); break;
    case FxChorus: renderChorus(dsp.chorus, left, right, n, bank); break;
    case FxCompressor:
        // Compressor state lives in a pool indexed by poolSlot. A negative slot means the node has
        // none, and the audio goes on unchanged.
        if (node.poolSlot >= 0)
            compressors[static_cast<size_t>(node.poolSlot)].processBlock(
                left, right, n, node.params[kCompressorMakeup], sampleRate, node.monitor[0], node.monitor[1]);
        break;
    case FxConvolver:
        if (node.poolSlot >= 0)
        {
            double gains[2];
            // gains[0] is handed on as the dry gain and gains[1] as the wet one.
            equalPowerGains(gains, node.params[kConvolverMix]);
            const auto instance = static_cast<size_t>(node.poolSlot);
            // The running state belongs to the slot, while the default kernel may be read by
            // several nodes at once, so rendering takes the kernel as const.
            const ConvolutionKernel& kernel = node.hasImpulse ? convolverKernels[instance] : *defaultKernel;
            renderConvolver(convolverStates[instance], kernel, left, right, n, gains[0], gains[1]);
        }
        break;
    case FxDistortion: renderDistortion(dsp.distortion, left, right, n); break;
    case FxEq: renderEq(dsp.eq, left, right, n); break;
    case FxFilter: renderFilter(dsp.filter, left, right, n); break;
    case FxPhaser: renderPhaser(dsp.phaser, left, right, n, bank); break;
    case FxPitchShifter: renderPitchShifter(dsp.pitchShifter, left, right, n, bank); break;
    case FxReverb: renderReverb(dsp.reverb, left, right, n); break;
    case FxStereoDelay: renderStereoDelay(dsp.stereoDelay, left, right, n); break;
    case FxVolume: renderVolume(dsp.volume, left, right, n); break;
    default: break; // note modifiers, LFOs, power, logic and controllers carry no audio
    }
}

// With an empty kernel or an unsized state the buffers stay as they were, and the dry gain is not
// applied either.
void Engine::renderConvolver(ConvolverState& state, const ConvolutionKernel& kernel, float* left, float* right,
                             int32_t frames, double dry, double wet)
{
    renderConvolution(state, kernel, left, right, frames, dry, wet);
}

} // namespace veskmurl::dsp
