#pragma once
// What differs between the instrument build (the VST3 instrument and the standalone application)
// and the effect build, which is the same sources compiled with VESKMURL_EFFECT_BUILD=1.
#ifndef VESKMURL_EFFECT_BUILD
#define VESKMURL_EFFECT_BUILD 0
#endif

namespace veskmurl::plugin {

constexpr bool kEffectBuild = VESKMURL_EFFECT_BUILD != 0;

/// The processor's name as hosts show it.
constexpr const char* kProductName = kEffectBuild ? "VeskMurl FX" : "VeskMurl";

/// The tag that begins the processor's and the editor's log lines (also the usage kind).
constexpr const char* kKindTag = kEffectBuild ? "fx" : "instrument";

} // namespace veskmurl::plugin
