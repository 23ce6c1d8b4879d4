#pragma once
// The patch documents compiled into every deliverable.
#include <optional>
#include <string>

namespace veskmurl::plugin {

/// The text of the embedded resource whose original file name is `fileName` (for example
/// "fx.patch.json"), or nothing when there is no such resource or it is empty.
std::optional<std::string> builtInResourceText(const std::string& fileName);

/// The build's initial patch: "plugin-start.patch.json" (instrument) or "fx.patch.json" (effect).
std::string initialPatchText(bool effectBuild);

/// The standalone application's first patch, "04-rotating-sequencer.veskmurl", when embedded.
std::optional<std::string> demoPatchText();

} // namespace veskmurl::plugin
