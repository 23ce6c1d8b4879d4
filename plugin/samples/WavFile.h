#pragma once
// Recordings and generated samples as 24-bit WAV files with a time-stamped, never-reused name.
#include <juce_core/juce_core.h>

#include <vector>

namespace veskmurl::plugin {

/// Writes the channels (all as long as the first) as a 24-bit WAV at `sampleRate` into `folder`,
/// named `prefix`, a blank and `time` as "%Y-%m-%d %H-%M-%S", then ".wav"; when that name is
/// taken, "_2", "_3" ... goes before ".wav". The file is complete and closed on return. An empty
/// file when there is nothing to write or the write failed; a failed write leaves no partial file
/// and logs one line with the path. Blocking file work.
juce::File writeWavFile(const juce::File& folder, const juce::String& prefix,
                        const std::vector<const std::vector<float>*>& channels, double sampleRate,
                        juce::Time time = juce::Time::getCurrentTime());

} // namespace veskmurl::plugin
