#pragma once
// Finds the local file of a sample reference, also after it was moved: by its old path, then by
// its file name near the old folder.
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace veskmurl::plugin {

/// How far the search by name goes below each folder it searches.
inline constexpr int kResolveMaxDepth = 4;
/// Directory entries the search by name looks at in one folder, at most.
inline constexpr int kResolveMaxEntries = 20000;

/// The file at ref "path" when it exists; otherwise the file called ref "name" (exactly that name,
/// no pattern) directly in or below the old folder, then its parent; otherwise an empty file.
/// Symbolic links are followed, but no directory is searched twice, so link cycles end. Blocking
/// file-system work: worker threads only.
juce::File resolveSampleFile(const nlohmann::json& ref);

} // namespace veskmurl::plugin
