// Page edits: each `vm_commands` element goes into the command ring of the top engine or of a
// stage's inner engine, and top-level edits are mirrored into the document, so that what the page
// shows, what sounds and what is saved stay one patch.
#include "VeskMurlProcessor.h"

#include "Log.h"
#include "PageCommand.h"

#include <veskmurl/Catalogue.h>
#include <veskmurl/Convert.h>

namespace veskmurl::plugin {
namespace {

constexpr uint16_t kComputerKeyboardType = 43; // input.computer-keyboard
constexpr size_t kTrackNameLength = 30;        // the page's sample label has room for this much
constexpr int kWorldPowerFollowsHost = 2;

// The sample reference and display texts a re-created block carries in its params.
constexpr const char* kTrackKeys[] = { "track", "trackName", "user", "permalink" };

bool isTrackKey(std::string_view name)
{
    for (const char* key : kTrackKeys)
        if (name == key)
            return true;
    return false;
}

// Used both when a new block arrives with a track and when macro blocks are collected, so a type
// missing from this list is passed over in both places.
bool isSampleCapable(std::string_view type)
{
    return type == "source.sample" || type == "source.granular" || type == "fx.convolver" || type == "source.recorder"
           || type == "source.sample-gen";
}

// A missing key and a value that is not text both read as empty, so callers compare the result
// without checking the kind first.
std::string textOf(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "b5" of {"id": "b5"}; the empty id for a block without a text "id".
std::string idOf(const Json& block)
{
    return block.is_object() ? textOf(block, "id") : std::string();
}

// Booleans count as 1 and 0, as in readDouble, but a value of another kind gives the fallback here
// instead of an error.
double numberOr(const Json& object, const char* name, double fallback)
{
    const auto it = object.find(name);
    if (it == object.end())
        return fallback;
    if (it->is_number())
        return it->get<double>();
    if (it->is_boolean())
        return it->get<bool>() ? 1.0 : 0.0;
    return fallback;
}

// The subscript inserts a null when the block has no params. That null, or any other value that is
// not an object, is replaced, because writing by text key into an array or a number would throw.
Json& paramsOf(Json& block)
{
    auto& params = block["params"];
    if (!params.is_object())
        params = Json::object();
    return params;
}

// Compares and swaps in one atomic step, so the view returns to 0 only while it still shows this
// stage. A separate test and store could overwrite a view set by another thread in between.
void setStageView0IfShown(std::atomic<uint32_t>& stageView, uint32_t stage)
{
    uint32_t shown = stage;
    stageView.compare_exchange_strong(shown, 0);
}

} // namespace

// The position in blockCatalogue is the block type number, so the index of the matching text id is
// the answer. An unknown id gives no value rather than type 0, which is a valid type.
std::optional<uint16_t> VeskMurlProcessor::lookupBlockType(std::string_view typeId)
{
    for (int type = 0; type < dsp::kBlockTypeCount; ++type)
        if (dsp::blockCatalogue[type].id == typeId)
            return static_cast<uint16_t>(type);
    return std::nullopt;
}

// Holds the lock for the whole batch and works in order, so a later element can address a block
// that an earlier one added. Stage commands go to an inner engine; the rest go to the top engine
// and, if accepted, into the document. With the power mode at 2, a top-level WorldPower command is
// dropped entirely.
void VeskMurlProcessor::applyUiCommands(const Json& commands)
{
    if (!commands.is_array())
        return;
    const juce::ScopedLock lock(documentLock);
    for (size_t i = 0; i < commands.size(); ++i)
    {
        PageCommand command;
        std::string error;
        if (!readPageCommand(commands[i], command, error))
        {
            // One bad element costs only itself: the page and the document keep the rest.
            logMessage("page: command " + juce::String(static_cast<int>(i)) + " skipped: " + juce::String(error));
            continue;
        }
        const dsp::Command& c = command.command;
        if (command.stage != 0)
        {
            // False means there was no inner engine to take the note, so it is not recorded as
            // held.
            if (applyStageCommand(c, command.stage, command.key))
                trackKeyboardNote(c);
        }
        else if (!(c.type == dsp::CommandType::WorldPower && powerMode.load() == kWorldPowerFollowsHost))
        {
            if (engine != nullptr)
                engine->push(c); // a full ring drops it; the document is edited all the same
            if (engineAccepts(c))
                mirrorTopLevelCommand(c, command.key, commands[i]);
            trackKeyboardNote(c);
        }
    }
}

// Keeps the held computer-keyboard notes as a set of 128 bits in two words, which
// releaseKeyboardNotes walks later. Note 70, for example, is bit 6 of word 1.
void VeskMurlProcessor::trackKeyboardNote(const dsp::Command& c)
{
    if (c.type != dsp::CommandType::NoteOn && c.type != dsp::CommandType::NoteOff)
        return;
    // The limit on param keeps the word index below at 0 or 1.
    if (c.blockType != kComputerKeyboardType || c.param >= 128)
        return;
    const uint64_t bit = uint64_t { 1 } << (c.param % 64);
    auto& word = heldKeyboardNotes[c.param / 64];
    word = c.type == dsp::CommandType::NoteOn ? (word | bit) : (word & ~bit);
}

// True means only that an inner engine was found and the command was pushed. It does not say that
// the engine accepts the command, and one that fails engineAccepts leaves the keys unchanged.
bool VeskMurlProcessor::applyStageCommand(const dsp::Command& c, uint32_t stage, const std::string& key)
{
    dsp::Engine* inner = stageEngineFor(stage);
    if (inner == nullptr)
        return false; // no top engine, or no stage block of that id: no trace
    inner->push(c);
    if (!engineAccepts(c))
        return true;
    // Stage contents reach the document through setMacros; only the inner keys follow here.
    auto& keys = stageEngines.innerKeys[stage];
    // The subscript above has already created the entry for this stage, even if the command adds
    // no block, so getInnerBlockIds can report an empty object for it.
    if (c.type == dsp::CommandType::AddBlock && c.id != 0)
        keys[c.id] = key;
    else if (c.type == dsp::CommandType::RemoveBlock)
        keys.erase(c.id);
    return true;
}

// Needs documentLock held and a command that has passed engineAccepts, since blockType indexes the
// catalogue unchecked in the AddBlock case. Commands name blocks by id while the document names
// them by key, so blockKeys is the bridge and has to change together with the blocks array.
void VeskMurlProcessor::mirrorTopLevelCommand(const dsp::Command& c, const std::string& key, const Json& element)
{
    // Null when the id has no key or the key has no block. The pointer leads into the blocks
    // array, so it must not be kept across an insertion or removal there.
    const auto blockOfId = [this](int32_t id) -> Json* {
        const auto known = blockKeys.find(id);
        return known != blockKeys.end() ? findBlockByKey(patchDocument, known->second) : nullptr;
    };

    switch (c.type)
    {
    case dsp::CommandType::AddBlock:
    {
        // The engine ignores id 0 and an id it already holds; a second block under a used key
        // would make the saved patch unloadable.
        if (c.id == 0 || blockKeys.count(c.id) != 0 || findBlockByKey(patchDocument, key) != nullptr)
        {
            logMessage("page: block " + juce::String(key) + " not added to the document (its id or key is in use)");
            return;
        }
        const std::string type(dsp::blockCatalogue[c.blockType].id);
        // Recorded before any sample is requested, because blockKeyFor below looks this id up
        // again and would return an empty text without the entry.
        blockKeys[c.id] = key;
        Json block = { { "id", key }, { "type", type }, { "x", c.x }, { "y", c.y } };
        // Only a non-empty "track" counts as carrying a sample. An element with just a trackName
        // takes the default path, and its display texts are not copied.
        const bool carriesTrack = isSampleCapable(type) && !textOf(element, "track").empty();
        if (carriesTrack)
            for (const char* name : kTrackKeys)
                if (const auto it = element.find(name); it != element.end() && it->is_string())
                    block["params"][name] = *it;
        // A document without blocks yields a null here, which becomes an empty array, as does any
        // other value of the wrong kind.
        auto& blocks = patchDocument["blocks"];
        if (!blocks.is_array())
            blocks = Json::array();
        // Stores a copy, as the local block is still passed to restoreSample afterwards.
        blocks.push_back(block);

        // A block the page re-creates (undo, duplicate) keeps its sample; a new one gets the default.
        if (carriesTrack)
            sampleSeam->restoreSample(key, block);
        else if (const Json ref = sampleSeam->defaultSampleRef(type); ref.is_object())
        {
            // The name is upper-cased before it is cut to 30 characters. User and permalink come
            // out empty if the reference has no "username" or "url", as with those from
            // RecordingSampleSeam.
            const Json display = {
                { "trackName", juce::String(textOf(ref, "name")).toUpperCase().substring(0, kTrackNameLength).toStdString() },
                { "user", textOf(ref, "username") },
                { "permalink", textOf(ref, "url") },
            };
            sampleSeam->loadFreesoundKey(blockKeyFor(0, static_cast<uint32_t>(c.id)), ref, display, 0.0);
        }
        break;
    }
    case dsp::CommandType::RemoveBlock:
    {
        const auto stage = static_cast<uint32_t>(c.id);
        // Comes before the key lookup, so the inner engine is removed and the view reset even when
        // the id has no entry in blockKeys.
        if (stageEngines.find(stage) != nullptr)
        {
            stageEngines.remove(stage);
            setStageView0IfShown(stageView, stage);
        }
        const auto known = blockKeys.find(c.id);
        if (known == blockKeys.end())
            return;
        if (auto blocks = patchDocument.find("blocks"); blocks != patchDocument.end() && blocks->is_array())
            for (auto it = blocks->begin(); it != blocks->end(); ++it)
                if (idOf(*it) == known->second)
                {
                    // Erasing invalidates the iterator, so the loop has to end here.
                    blocks->erase(it);
                    break;
                }
        // Erased last, since the loop above still compares against the key held by this entry.
        blockKeys.erase(known);
        break;
    }
    case dsp::CommandType::MoveBlock:
        if (Json* block = blockOfId(c.id))
        {
            (*block)["x"] = c.x;
            (*block)["y"] = c.y;
        }
        break;
    case dsp::CommandType::SetParam:
    {
        Json* block = blockOfId(c.id);
        if (block == nullptr)
            return;
        // The type stored in the document decides which parameter table applies; c.blockType is
        // not consulted. A type the catalogue lacks, or an index at or past paramCount, leaves the
        // document unchanged.
        const auto type = lookupBlockType(textOf(*block, "type"));
        if (!type || c.param >= dsp::blockCatalogue[*type].paramCount)
            return;
        const std::string name(dsp::blockCatalogue[*type].params[c.param].key);
        // These hold texts in a saved patch (the sample reference, the LFO's target by key); a
        // number there would be lost at the next load.
        if (name == "target" || isTrackKey(name))
            return;
        Json& params = paramsOf(*block);
        params[name] = c.value;
        // A change to either half rebuilds the text from both stored values, so the two commands
        // may arrive in either order. A half not yet set counts as 0.
        if (name != "targetBlock" && name != "targetParam")
            return;

        // The LFO's target by key, which the loader reads: ids exist only while the page runs.
        std::string target;
        // Stored values are JSON numbers of any size, so the conversion saturates; a plain cast of
        // an out-of-range double would be undefined.
        const auto targetId = dsp::saturatingTrunc<int32_t>(numberOr(params, "targetBlock", 0.0));
        if (const auto targetKey = blockKeys.find(targetId); targetKey != blockKeys.end())
            if (const auto blocks = patchDocument.find("blocks"); blocks != patchDocument.end() && blocks->is_array())
                for (const auto& candidate : *blocks)
                {
                    if (idOf(candidate) != targetKey->second)
                        continue;
                    // With targetBlock 7 known as "b7" and targetParam 2, the target becomes "b7:"
                    // followed by the key of the third parameter of that block's type.
                    const auto targetParam = dsp::saturatingTrunc<uint32_t>(numberOr(params, "targetParam", 0.0));
                    const auto targetType = lookupBlockType(textOf(candidate, "type"));
                    if (targetType && targetParam < dsp::blockCatalogue[*targetType].paramCount)
                        target = targetKey->second + ":" + std::string(dsp::blockCatalogue[*targetType].params[targetParam].key);
                }
        // Written even when empty, which clears an earlier target once the block or parameter no
        // longer resolves.
        params["target"] = target;
        break;
    }
    // Engine only; connection order and labels reach the document through their own events.
    case dsp::CommandType::NoteOn:
    case dsp::CommandType::NoteOff:
    case dsp::CommandType::SetMaster:
    case dsp::CommandType::Press:
    case dsp::CommandType::NoteExpression:
    case dsp::CommandType::Tempo:
    case dsp::CommandType::WorldPower:
    case dsp::CommandType::Relink:
    case dsp::CommandType::Reset: break;
    }
}

// A view without "zoom" is ignored and the stored one stays. An accepted view replaces the old one
// as a whole; keys are not merged.
void VeskMurlProcessor::setView(const Json& view)
{
    if (!view.is_object() || !view.contains("zoom"))
        return;
    const juce::ScopedLock lock(documentLock);
    patchDocument["view"] = view;
}

// Gives inner ids grouped by stage key: stage "b3" holding block "b1" with id 1 reads {"b3":
// {"b1": 1}}. Ids are written unsigned, although the maps hold them signed.
Json VeskMurlProcessor::getInnerBlockIds() const
{
    const juce::ScopedLock lock(documentLock);
    Json result = Json::object();
    for (const auto& [stage, keys] : stageEngines.innerKeys)
    {
        // Keys can outlast their engine, so a stage without a live inner engine is left out.
        if (stageEngines.find(stage) == nullptr)
            continue;
        const auto stageKey = blockKeys.find(static_cast<int32_t>(stage));
        Json& ids = result[stageKey != blockKeys.end() ? stageKey->second : std::string()];
        if (!ids.is_object())
            ids = Json::object();
        for (const auto& [id, key] : keys)
            ids[key] = static_cast<uint32_t>(id);
    }
    return result;
}

// Gives the plain key for stage 0 and "stage/inner", such as "b3/b1", for a block inside a stage.
// The result is empty as soon as one part is unknown. resolveBlockKey goes the other way.
std::string VeskMurlProcessor::blockKeyFor(uint32_t stage, uint32_t id) const
{
    // mirrorTopLevelCommand gets here with this lock already held, which works because a
    // juce::CriticalSection can be entered again by the same thread.
    const juce::ScopedLock lock(documentLock);
    const auto own = static_cast<int32_t>(id);
    if (stage == 0)
    {
        const auto key = blockKeys.find(own);
        return key != blockKeys.end() ? key->second : std::string();
    }
    const auto stageKey = blockKeys.find(static_cast<int32_t>(stage));
    if (stageKey == blockKeys.end() || stageKey->second.empty())
        return {};
    const auto inner = stageEngines.innerKeys.find(stage);
    if (inner == stageEngines.innerKeys.end())
        return {};
    const auto key = inner->second.find(own);
    return key != inner->second.end() ? stageKey->second + "/" + key->second : std::string();
}

// Turns a key from blockKeyFor back into an engine, an id and a stage. An unknown plain key still
// returns the top engine, with id 0, so a caller has to look at the id and not only at the engine,
// which may itself be null.
VeskMurlProcessor::ResolvedBlock VeskMurlProcessor::resolveBlockKey(const std::string& key) const
{
    const juce::ScopedLock lock(documentLock);
    // If several ids share a key, the ascending walk settles on the smallest. 0 stands for not
    // found.
    const auto smallestIdOf = [this](const std::string& wanted) {
        for (const auto& [id, k] : blockKeys) // ascending ids
            if (k == wanted)
                return id;
        return int32_t { 0 };
    };
    const auto slash = key.find('/');
    if (slash == std::string::npos)
        return { engine.get(), smallestIdOf(key), 0 };

    const auto stage = static_cast<uint32_t>(smallestIdOf(key.substr(0, slash)));
    // Only the first slash separates: "b3/a/b" means stage "b3" and inner key "a/b".
    const std::string innerKey = key.substr(slash + 1);
    dsp::Engine* inner = stageEngines.find(stage);
    const auto keys = stageEngines.innerKeys.find(stage);
    if (inner == nullptr || keys == stageEngines.innerKeys.end())
        return {};
    for (const auto& [id, k] : keys->second)
        if (k == innerKey)
            return { inner, id, stage };
    return {};
}

// Searches the document alone, without ids or engines: a plain key among the top-level blocks, a
// "stage/inner" key among the blocks of the macros whose "block" is that stage. Returns the first
// match or null. The pointer belongs to the document and is good only while that part of it is
// unchanged.
const Json* VeskMurlProcessor::findBlockByKey(const Json& document, const std::string& key)
{
    const auto blocksIn = [](const Json& holder) -> const Json* {
        const auto blocks = holder.find("blocks");
        return blocks != holder.end() && blocks->is_array() ? &*blocks : nullptr;
    };
    const auto firstWithId = [](const Json& blocks, const std::string& id) -> const Json* {
        for (const auto& block : blocks)
            if (idOf(block) == id)
                return &block;
        return nullptr;
    };
    if (!document.is_object())
        return nullptr;

    const auto slash = key.find('/');
    if (slash == std::string::npos)
    {
        const Json* blocks = blocksIn(document);
        return blocks != nullptr ? firstWithId(*blocks, key) : nullptr;
    }
    const std::string stageKey = key.substr(0, slash);
    const std::string innerKey = key.substr(slash + 1);
    const auto macros = document.find("macros");
    if (macros == document.end() || !macros->is_array())
        return nullptr;
    // More than one macro may name the same stage, so a miss in one moves on to the next instead
    // of ending the search.
    for (const auto& macro : *macros)
    {
        if (!macro.is_object() || textOf(macro, "block") != stageKey)
            continue;
        if (const Json* blocks = blocksIn(macro))
            if (const Json* block = firstWithId(*blocks, innerKey))
                return block;
    }
    return nullptr;
}

Json* VeskMurlProcessor::findBlockByKey(Json& document, const std::string& key)
{
    // Dropping const is valid because the result points into document, which the caller passed as
    // non-const.
    return const_cast<Json*>(findBlockByKey(static_cast<const Json&>(document), key));
}

// Returns each macro block that can hold a sample, paired with its "stage/inner" key. The blocks
// are copies, so the caller can use them after the lock is released and while the document
// changes.
std::vector<std::pair<std::string, Json>> VeskMurlProcessor::collectMacroSampleBlocks() const
{
    const juce::ScopedLock lock(documentLock);
    std::vector<std::pair<std::string, Json>> found;
    const auto macros = patchDocument.find("macros");
    if (macros == patchDocument.end() || !macros->is_array())
        return found;
    for (const auto& macro : *macros)
    {
        if (!macro.is_object())
            continue;
        const std::string stageKey = textOf(macro, "block");
        const Json* stage = findBlockByKey(patchDocument, stageKey);
        // A macro counts only while its stage block exists in the document and is a source.stage;
        // leftovers are skipped.
        if (stage == nullptr || textOf(*stage, "type") != "source.stage")
            continue;
        const auto blocks = macro.find("blocks");
        if (blocks == macro.end() || !blocks->is_array())
            continue;
        for (const auto& block : *blocks)
            if (block.is_object() && isSampleCapable(textOf(block, "type")))
                found.emplace_back(stageKey + "/" + idOf(block), block);
    }
    return found;
}

void VeskMurlProcessor::releaseKeyboardNotes()
{
    const juce::ScopedLock lock(documentLock);
    // Without an engine the loop ends at once, yet the set below is still cleared.
    for (int note = 0; note < 128 && engine != nullptr; ++note)
    {
        // Reads back the bit trackKeyboardNote set: for note 70, word 1 is shifted right by 6 and
        // its lowest bit tested.
        if ((heldKeyboardNotes[static_cast<size_t>(note / 64)] >> (note % 64) & 1u) == 0)
            continue;
        dsp::Command off;
        off.type = dsp::CommandType::NoteOff;
        off.blockType = kComputerKeyboardType;
        off.param = static_cast<uint8_t>(note);
        engine->push(off);
    }
    heldKeyboardNotes = {};
}

std::array<uint64_t, 2> VeskMurlProcessor::getHeldKeyboardNotes() const
{
    const juce::ScopedLock lock(documentLock);
    // Both words are copied under one lock, so they belong to the same moment.
    return heldKeyboardNotes;
}

void VeskMurlProcessor::setSampleSeam(std::unique_ptr<SampleSeam> seam)
{
    const juce::ScopedLock lock(documentLock);
    // A null seam is ignored and the current one kept, because the AddBlock case calls through
    // sampleSeam without a check.
    if (seam != nullptr)
        sampleSeam = std::move(seam);
}

} // namespace veskmurl::plugin
