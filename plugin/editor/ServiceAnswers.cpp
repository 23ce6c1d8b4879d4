/*
 * Builds the payloads the editor sends to the page for patch files, the account and the usage
 * switch. Each function calls a service, then packs the outcome into a juce::var; sending is left
 * to the caller. Request numbers are passed back unchanged so an answer can be matched to its
 * request.
 */
#include "ServiceAnswers.h"

#include "PayloadFields.h"
#include "processor/Log.h"
#include "services/AccountStore.h"
#include "services/AppFolders.h"
#include "services/Telemetry.h"
#include "veskmurl/JsonLimits.h"

namespace veskmurl::plugin {
namespace {

using payload::fromJson;

// The returned var takes shared ownership of the new object, so nothing has to delete it.
juce::var objectWith(std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty(name, value);
    return object;
}

} // namespace

juce::var patchListAnswer(int req)
{
    return fromJson({ { "items", listPatchFiles(patchFolder()) }, { "req", req } });
}

// Cancelling gives ok false and cancelled true, with nothing written; a failed write gives false
// for both.
juce::var patchSavedAnswer(const juce::File& chosen, const juce::String& title, const juce::String& patchText, int req)
{
    juce::File written;
    if (chosen != juce::File())
    {
        const auto text = patchText.toStdString();
        // Parsing does not throw: text beyond the limits becomes null and malformed text a
        // discarded value, and writePatchFile is called with either.
        auto patch = jsonWithinLimits(text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
        written = writePatchFile(chosen, title, std::move(patch));
    }
    const bool ok = written.existsAsFile();
    // "cancelled" tells the page a closed dialog from a write that failed, which it reports.
    return fromJson({ { "ok", ok },
                      { "path", ok ? written.getFullPathName().toStdString() : std::string() },
                      { "cancelled", chosen == juce::File() },
                      { "req", req } });
}

std::optional<juce::var> patchFileEvent(const juce::File& file, const juce::String& mode, int req,
                                        const PatchReadGrants& grants)
{
    const auto read = readPatchFileForPage(file, patchFolder(), grants);
    if (!read)
        return std::nullopt;
    auto event = objectWith({ { "text", read->text }, { "name", read->name }, { "file", read->fileName }, { "mode", mode } });
    // Zero is a real request number and is sent. Files the user picked or dropped come with -1, as
    // no request number belongs to them.
    if (req >= 0)
        event.getDynamicObject()->setProperty("req", req);
    return event;
}

juce::var patchDeletedAnswer(const juce::String& path, int req, Trash& trash)
{
    const bool ok = deletePatchFile(fileFromPagePath(path), patchFolder(), trash);
    return fromJson({ { "ok", ok }, { "req", req } });
}

juce::var accountEvent(bool standalone)
{
    // loadAccount has to give a JSON object even when no account is stored, because the fields
    // below are set on it directly. They are set last, so they replace stored fields of the same
    // name.
    auto account = fromJson(loadAccount());
    auto* fields = account.getDynamicObject();
    fields->setProperty("name", deviceName(standalone));
    fields->setProperty("browser", true);
    return account;
}

// Unknown keys and keys that are not strings are skipped, and a value that is not a list gives an
// empty object. With the switch on, ["usageStats", "x"] gives {"usageStats": true} and logs
// "values: usageStats=1".
juce::var usageValuesAnswer(const juce::var& keys)
{
    auto answer = objectWith({});
    juce::StringArray items;
    if (const auto* asked = keys.getArray())
    {
        for (const auto& key : *asked)
        {
            if (key.toString() != "usageStats" || !key.isString())
                continue;
            const bool on = telemetry::isEnabled();
            answer.getDynamicObject()->setProperty("usageStats", on);
            items.add(juce::String("usageStats=") + (on ? "1" : "0"));
        }
    }
    logMessage("values: " + items.joinIntoString(", "));
    return answer;
}

} // namespace veskmurl::plugin
