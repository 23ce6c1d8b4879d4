#pragma once
// The look-ahead compressor on the master output and in every fx.compressor block.
// (Placeholder shape; the full algorithm replaces it.)
#include <cstdint>

namespace veskmurl::dsp {

class MasterCompressor
{
public:
    void setSampleRate(int sampleRate) { rate = sampleRate; }
    void reset() {}
    /// Processes a stereo block in place. Never allocates.
    void process(float* left, float* right, int frames) { (void) left; (void) right; (void) frames; }

private:
    int rate = 48000;
};

} // namespace veskmurl::dsp
