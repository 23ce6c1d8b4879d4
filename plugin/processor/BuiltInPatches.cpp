#include "BuiltInPatches.h"

#if VESKMURL_HAVE_RESOURCES
#include <BinaryData.h>
#endif

#include <cstring>

namespace veskmurl::plugin {
namespace {

constexpr const char* kInstrumentStartName = "plugin-start.patch.json";
constexpr const char* kEffectStartName = "fx.patch.json";
constexpr const char* kDemoName = "04-rotating-sequencer.veskmurl";

#if !VESKMURL_HAVE_RESOURCES
// Builds without the page's resources (the processor tests of a checkout without the web project)
// carry the three documents here.
const char* fallbackText(const std::string& fileName)
{
    if (fileName == kInstrumentStartName)
        return R"({"format":"veskmurl.patch","version":2,"seed":1,"blocks":[]})";
    if (fileName == kEffectStartName)
        return R"({"format":"veskmurl.patch","version":2,"seed":1,)"
               R"("blocks":[{"id":"in","type":"source.audio-in","x":0,"y":0}]})";
    if (fileName == kDemoName)
        return R"({"format":"veskmurl.patch","version":2,"meta":{"title":"Rotating Sequencer"},"seed":3,)"
               R"("tempo":100,"view":{"x":0,"y":0,"zoom":0.75},"connectionOrder":[["laser","power"]],"blocks":[)"
               R"({"id":"laser","type":"power.laser","x":0,"y":0,"params":{"angle":-90,"range":300,"sync":true,"turnBeats":4}},)"
               R"({"id":"power","type":"power.power","x":2,"y":-1,"params":{}},)"
               R"({"id":"t1","type":"source.tone","x":0,"y":-11,"params":{"waveform":2,"transpose":0}},)"
               R"({"id":"t2","type":"source.tone","x":8,"y":-8,"params":{"waveform":2,"transpose":3}},)"
               R"({"id":"t3","type":"source.tone","x":11,"y":0,"params":{"waveform":2,"transpose":5}},)"
               R"({"id":"t4","type":"source.tone","x":8,"y":8,"params":{"waveform":2,"transpose":7}},)"
               R"({"id":"t5","type":"source.tone","x":0,"y":11,"params":{"waveform":2,"transpose":10}},)"
               R"({"id":"t6","type":"source.tone","x":-8,"y":8,"params":{"waveform":2,"transpose":12}},)"
               R"({"id":"t7","type":"source.tone","x":-11,"y":0,"params":{"waveform":2,"transpose":15}},)"
               R"({"id":"t8","type":"source.tone","x":-8,"y":-8,"params":{"waveform":2,"transpose":10}}]})";
    return nullptr;
}
#endif

} // namespace

std::optional<std::string> builtInResourceText(const std::string& fileName)
{
#if VESKMURL_HAVE_RESOURCES
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName != BinaryData::originalFilenames[i])
            continue;
        int size = 0;
        if (const char* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
            data != nullptr && size > 0)
            return std::string(data, static_cast<std::size_t>(size));
    }
    return std::nullopt;
#else
    if (const char* text = fallbackText(fileName))
        return std::string(text);
    return std::nullopt;
#endif
}

std::string initialPatchText(bool effectBuild)
{
    // Both documents are part of every build; their absence is a packaging fault.
    return builtInResourceText(effectBuild ? kEffectStartName : kInstrumentStartName).value_or("{}");
}

std::optional<std::string> demoPatchText()
{
    return builtInResourceText(kDemoName);
}

} // namespace veskmurl::plugin
