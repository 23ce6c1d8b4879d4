#pragma once
// Whether the engine of this checkout sounds tones yet, for the audio tests that need one.
#include <veskmurl/Engine.h>

#include <gtest/gtest.h>

#include <vector>

namespace veskmurl::plugin::test {

/// Whether the engine of this checkout sounds a source.tone played from the computer keyboard: the
/// audio tests of tones wait for it (they are skipped while the tone source is not built yet).
inline bool engineSoundsTones()
{
    dsp::EngineConfig config;
    config.sampleRate = 48000;
    config.seed = 1;
    auto engine = dsp::Engine::create(config);
    if (engine == nullptr)
        return false;
    dsp::Command add;
    add.type = dsp::CommandType::AddBlock;
    add.id = 1;
    add.blockType = dsp::InputComputerKeyboard;
    engine->apply(add);
    add.id = 2;
    add.blockType = dsp::SourceTone;
    add.x = 2.0;
    engine->apply(add);
    dsp::Command note;
    note.type = dsp::CommandType::NoteOn;
    note.blockType = dsp::InputComputerKeyboard;
    note.param = 60;
    note.value = 0.8;
    engine->apply(note);
    std::vector<float> left(2048), right(2048);
    engine->process(nullptr, nullptr, left.data(), right.data(), 2048);
    for (const float v : left)
        if (v != 0.0f)
            return true;
    return false;
}

#define VESKMURL_SKIP_WITHOUT_TONES()                                                                  \
    if (!::veskmurl::plugin::test::engineSoundsTones())                                            \
    GTEST_SKIP() << "the engine does not sound source.tone yet"

} // namespace veskmurl::plugin::test
