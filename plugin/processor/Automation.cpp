// The eight host parameters as macro slots: the document's "automation" entries become slots the
// audio thread reads, a moved parameter becomes a SetParam on its target, and the changed engine
// value is written back into the document on the message thread.
#include "VeskMurlProcessor.h"

#include "SuspendBracket.h"

#include <veskmurl/Catalogue.h>
#include <veskmurl/Convert.h>

namespace veskmurl::plugin {
namespace {

// "baseFrequency" -> "Base Frequency": first letter upper case, a blank before each later capital.
juce::String readableKey(std::string_view key)
{
    juce::String out;
    for (size_t i = 0; i < key.size(); ++i)
    {
        const auto c = static_cast<juce::juce_wchar>(static_cast<unsigned char>(key[i]));
        if (i == 0)
            out << juce::String::charToString(juce::CharacterFunctions::toUpperCase(c));
        else
        {
            if (juce::CharacterFunctions::isUpperCase(c))
                out << " ";
            out << juce::String::charToString(c);
        }
    }
    return out;
}

// An entry's number field as an int: numbers from outside may be fractions or far out of range,
// and anything that is not a number reads as `fallback`.
int entryNumber(const Json& entry, const char* field, int fallback)
{
    const auto value = entry.find(field);
    return value != entry.end() && value->is_number() ? dsp::saturatingTrunc<int>(value->get<double>()) : fallback;
}

juce::String slotLabel(const AutomationSlot& slot)
{
    const auto* def = dsp::blockDef(slot.blockType);
    if (!slot.enabled || def == nullptr || slot.paramIndex >= def->paramCount)
        return {};
    std::string_view typeName = def->v1Type;
    if (typeName.empty())
    {
        typeName = def->id;
        if (const auto dot = typeName.find('.'); dot != std::string_view::npos)
            typeName = typeName.substr(dot + 1);
    }
    return juce::String(std::string(typeName)) + " " + juce::String(juce::CharPointer_UTF8("\xc2\xb7")) + " "
           + readableKey(def->params[slot.paramIndex].key);
}

} // namespace

void VeskMurlProcessor::rebuildAutomation()
{
    std::array<AutomationSlot, 8> slots {};
    {
        const juce::ScopedLock lock(documentLock);
        std::map<std::string, int32_t> idsByKey;
        for (const auto& [id, key] : blockKeys)
            idsByKey.emplace(key, id);

        const auto automation = patchDocument.find("automation");
        if (automation != patchDocument.end() && automation->is_array())
        {
            for (const auto& entry : *automation)
            {
                if (!entry.is_object())
                    continue;
                const int slot = entryNumber(entry, "slot", 0);
                const std::string key = entry.value("block", std::string());
                const auto id = idsByKey.find(key);
                if (slot < 1 || slot > 8 || id == idsByKey.end())
                    continue;

                // A block of an unknown type maps nothing (type 0 would be another block's list).
                int type = -1;
                if (const Json* block = findBlockByKey(patchDocument, key))
                    if (const auto found = lookupBlockType(block->value("type", std::string())))
                        type = *found;

                const auto* def = dsp::blockDef(type);
                const std::string param = entry.value("param", std::string());
                for (int j = 0; def != nullptr && j < def->paramCount; ++j)
                {
                    if (def->params[j].key != param || def->params[j].transform == dsp::ParamTransform::None)
                        continue;
                    AutomationSlot& target = slots[static_cast<size_t>(slot - 1)];
                    target = AutomationSlot {};
                    target.enabled = true;
                    target.blockId = id->second;
                    target.blockType = static_cast<uint16_t>(type);
                    target.paramIndex = static_cast<uint8_t>(j);
                    target.cc = entryNumber(entry, "cc", target.cc);
                }
            }
        }
    }

    {
        SuspendBracket bracket(*this);
        automationSlots = slots;
    }
    bool labelsChanged = false;
    for (size_t i = 0; i < slots.size(); ++i)
        labelsChanged = parameters[i]->setTargetLabel(slotLabel(slots[i])) || labelsChanged;
    // Hosts re-read every parameter title on this notice: only when a name really changed.
    if (labelsChanged)
        updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

void VeskMurlProcessor::pushAutomationValue(int slotIndex, float value)
{
    AutomationSlot& slot = automationSlots[static_cast<size_t>(slotIndex)];
    if (!slot.enabled || value == slot.lastValue)
        return;
    slot.lastValue = value;
    double mapped = 0.0;
    if (!dsp::mapHostValue(slot.blockType, slot.paramIndex, value, mapped))
        return;
    dsp::Command command;
    command.type = dsp::CommandType::SetParam;
    command.id = slot.blockId;
    command.param = slot.paramIndex;
    command.value = mapped;
    applyNow(command);
    automationValues[static_cast<size_t>(slotIndex)] = mapped;
    automationDirty[static_cast<size_t>(slotIndex)].store(true);
}

void VeskMurlProcessor::flushAutomationValues()
{
    const juce::ScopedLock lock(documentLock);
    for (size_t i = 0; i < automationSlots.size(); ++i)
    {
        if (!automationDirty[i].exchange(false))
            continue;
        // Field by field: the audio thread writes the slot's last value meanwhile.
        const AutomationSlot& slot = automationSlots[i];
        const auto* def = dsp::blockDef(slot.blockType);
        if (!slot.enabled || def == nullptr || slot.paramIndex >= def->paramCount)
            continue;
        const std::string name(def->params[slot.paramIndex].key);
        const double value = automationValues[i];

        if (const auto key = blockKeys.find(slot.blockId); key != blockKeys.end())
            if (auto blocks = patchDocument.find("blocks"); blocks != patchDocument.end() && blocks->is_array())
                for (auto& block : *blocks)
                    if (block.is_object() && block.value("id", std::string()) == key->second)
                    {
                        if (!block.contains("params") || !block["params"].is_object())
                            block["params"] = Json::object();
                        block["params"][name] = value;
                        break;
                    }

        queueParamChange(slot.blockId, name, value);
    }
}

void VeskMurlProcessor::queueParamChange(int32_t blockId, const std::string& param, double value)
{
    for (auto& change : pendingParamChanges)
        if (change.blockId == blockId && change.param == param)
        {
            change.value = value;
            return;
        }
    pendingParamChanges.push_back({ blockId, param, value });
}

void VeskMurlProcessor::setAutomation(int slot, int32_t blockId, const std::string& param)
{
    {
        const juce::ScopedLock lock(documentLock);
        const auto key = blockKeys.find(blockId);
        if (key == blockKeys.end())
            return;
        // A slot has at most one target and a block parameter at most one slot.
        Json entries = Json::array();
        if (const auto automation = patchDocument.find("automation"); automation != patchDocument.end() && automation->is_array())
            for (const auto& entry : *automation)
            {
                const bool sameSlot = entry.is_object() && entryNumber(entry, "slot", 0) == slot;
                const bool sameTarget = entry.is_object() && entry.value("block", std::string()) == key->second
                                        && entry.value("param", std::string()) == param;
                if (!sameSlot && !sameTarget)
                    entries.push_back(entry);
            }
        if (slot >= 1 && slot <= kMurlParameterCount)
            entries.push_back({ { "slot", slot }, { "block", key->second }, { "param", param } });
        patchDocument["automation"] = std::move(entries);
    }
    rebuildAutomation();
}

void VeskMurlProcessor::setCcLearnedListener(std::function<void(int slot, int cc)> listener)
{
    const juce::ScopedLock lock(documentLock);
    ccLearnedListener = std::move(listener);
}

void VeskMurlProcessor::handleAsyncUpdate()
{
    // The audio thread stores the controller before the slot, so a slot seen here has its cc.
    const int slot = learnedSlot.exchange(0);
    const int cc = learnedCc.exchange(-1);
    if (slot < 1 || slot > kMurlParameterCount || cc < 0 || cc > 127)
        return;
    {
        const juce::ScopedLock lock(documentLock);
        if (auto automation = patchDocument.find("automation"); automation != patchDocument.end() && automation->is_array())
            for (auto& entry : *automation)
                if (entry.is_object() && entryNumber(entry, "slot", 0) == slot)
                    entry["cc"] = cc;
    }
    // Also without an entry for the slot: the page hears of the learn and shows it.
    rebuildAutomation();
    std::function<void(int, int)> listener;
    {
        const juce::ScopedLock lock(documentLock);
        listener = ccLearnedListener;
    }
    if (listener)
        listener(slot, cc);
}

} // namespace veskmurl::plugin
