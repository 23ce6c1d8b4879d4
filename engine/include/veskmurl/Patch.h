#pragma once
// The patch loader: turns a "veskmurl.patch" document into engine commands, one list for the top
// engine and one per stage, plus the seed, the text-to-engine id map and the warnings. Native only
// (it uses nlohmann json); the WebAssembly module receives commands instead. Loading runs off the
// audio thread and allocates freely; nothing here throws to its caller.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veskmurl/Command.h"

namespace veskmurl::dsp {
class Engine;
}

namespace veskmurl::patch {

/// One parsed patch level. A fresh record has seed 1, next id 1 and every list empty.
struct Loaded
{
    struct LfoTarget
    {
        int32_t lfo = 0;    // engine id of the fx.lfo block
        std::string target; // document key of the target block, ":" and the parameter key
    };

    struct Stage
    {
        int32_t block = 0;               // engine id of the stage block at this level
        std::shared_ptr<Loaded> patch;   // the stage's own level, numbered from 1 again
    };

    uint64_t seed = 1;
    std::vector<dsp::Command> commands; // in order: Tempo, per block AddBlock + SetParams, LFO targets, Relinks
    std::map<std::string, int32_t> ids; // document block key -> engine block id
    int32_t nextId = 1;
    std::vector<LfoTarget> lfoTargets;  // waiting for resolveLfoTargets; empty after parsing
    std::vector<Stage> stages;
    std::vector<std::string> warnings;  // problems that did not stop the load

    /// Turns the collected LFO targets into "targetBlock"/"targetParam" SetParams (targets that
    /// name nothing at this level are skipped) and empties the list.
    void resolveLfoTargets();
};

/// Parses a whole document into `out` (which is reset first). On failure returns false with the
/// error text in `error` and leaves `out` empty again; never throws. The seed: an integer is taken
/// exactly (a negative one as its 64-bit pattern); a floating number is truncated towards zero and
/// saturated to -2^63 .. 2^64 - 1, negative results also as their pattern; NaN gives 0. Off the
/// audio thread; allocates.
bool parsePatch(const nlohmann::json& document, Loaded& out, std::string& error);

/// Parses one entry of "blocks" into `out`: its AddBlock and SetParams (all due at `atSample`),
/// its LFO target and its warnings. False with the error text when the block cannot be added.
bool parseBlock(const nlohmann::json& block, Loaded& out, int64_t atSample, std::string& error);

/// A parameter value as the engine takes it: a boolean gives 1 or 0, any JSON number its value;
/// every other value gives nothing.
std::optional<double> jsonParamValue(const nlohmann::json& value);

/// A sample key split at its first "/": a top-level block key alone (stage empty), or a stage
/// block key and the key of a block inside that stage ("b7/b2" gives stage "b7", block "b2").
/// Views into `sampleKey`. Any thread, no allocation.
struct SampleKeyParts
{
    bool inStage = false;   // the key holds a "/" (even "/x" names a stage, one with an empty key)
    std::string_view stage; // empty at the top level
    std::string_view block;
};
SampleKeyParts splitSampleKey(std::string_view sampleKey);

/// The sample key of a block: its own key at the top level, else "stage/block".
std::string makeSampleKey(std::string_view stageKey, std::string_view blockKey);

/// The key a block gets when nothing names it: "b" and its engine id in decimal (unsigned, as the
/// page numbers blocks).
std::string defaultBlockKey(uint32_t engineId);

/// Pushes every command, in order, into an engine that does not render yet, draining its ring
/// whenever it fills so that no command is dropped. False when a command still found the ring full
/// (only possible when a queued command is due later than the engine's time). Message thread.
bool pushCommands(dsp::Engine& engine, const std::vector<dsp::Command>& commands);

/// Inner engines by the engine id of their stage block; they must outlive their binding.
using InnerEngines = std::map<int32_t, std::unique_ptr<dsp::Engine>>;

/// Drains the top engine, then builds one inner engine per stage of `loaded` (sample rate in Hz,
/// the top-level seed), fills it with the stage's commands through pushCommands and binds it to
/// its stage block. Stages whose block cannot take an inner engine are dropped. Whatever is still
/// queued in an inner ring applies at its first tick. Message thread, before `top` renders;
/// allocates.
InnerEngines buildInnerEngines(dsp::Engine& top, const Loaded& loaded, int32_t sampleRate);

} // namespace veskmurl::patch

namespace veskmurl::plugin {

/// The type sanitiser every document from outside passes (a state blob, a patch the page applies):
/// keys of the wrong JSON type are removed and blocks, macros and automation entries of the wrong
/// shape dropped, nothing is repaired. Returns null when `value` is not a JSON object.
nlohmann::json sanitizePatch(nlohmann::json value);

/// JSON type tests of the sanitiser. A boolean is not a number.
bool isJsonString(const nlohmann::json& value);
bool isJsonNumber(const nlohmann::json& value);
bool isJsonObject(const nlohmann::json& value);
bool isJsonArray(const nlohmann::json& value);

using JsonTypeTest = bool (*)(const nlohmann::json&);
/// Keeps an element of an array (returns true), possibly after editing it, or drops it.
using JsonElementRule = bool (*)(nlohmann::json&);

/// Removes `key` from `object` when it is there and its value fails `test`.
void eraseUnless(nlohmann::json& object, const char* key, JsonTypeTest test);

/// Removes `key` unless it holds an array; then keeps, in order, only the elements `rule` accepts.
void filterArray(nlohmann::json& object, const char* key, JsonElementRule rule);

} // namespace veskmurl::plugin
