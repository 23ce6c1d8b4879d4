#pragma once
// The document side of sample references: which blocks hold samples, how a completed load changes
// a block's region parameters, the pruning of "refs", what a status shows of a block, and which
// references can be loaded at all. Pure functions on JSON; the processor calls them on the
// message thread under its document lock.
#include "processor/SampleSeam.h" // isSampleBlockType

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace veskmurl::plugin {

/// Bytes to download of a preview: when `seconds` is above 0, or for a convolver (2.5 s then),
/// ceil((seconds + 0.5) * 40,000); otherwise 0, no limit.
int64_t previewByteBudget(std::string_view type, double seconds);

/// True when `track` lies on the maker's old sample file server (secure or plain address); such
/// tracks are replaced by the type's built-in default.
bool isMakerFileServerTrack(std::string_view track);

/// True when a Freesound reference can start a download: an object with an integer "id" and a
/// text "preview".
bool isLoadableFreesoundRef(const nlohmann::json& ref);
/// True when a file reference can be searched for: an object with a "path" or a "name", each a
/// text where present.
bool isLoadableFileRef(const nlohmann::json& ref);

/// Copies "trackName", "user" and "permalink" from `display` (when it is an object holding
/// them) into `params`.
void copyTrackDisplay(nlohmann::json& params, const nlohmann::json& display);

/// The region a completed load leaves in a block's params, by block type: sample, recorder and
/// sample-gen get the whole sample unless an existing region is kept; granular its middle.
void applyLoadedRegion(nlohmann::json& params, std::string_view type, double duration, bool resetRegion);

/// Removes every "refs" entry that no block's "track" (top level or inside a stage) names.
void pruneSampleRefs(nlohmann::json& document);

/// The sample parameters of a block that a status shows ("track", "trackName", ..., "region");
/// null when the block has no "params" object.
nlohmann::json sampleStatusParams(const nlohmann::json& block);

} // namespace veskmurl::plugin
