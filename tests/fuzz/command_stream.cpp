// Fuzz target: raw command streams into an engine, rendering between them. The input is a rate
// byte followed by 24-byte records, each one command (pushed through the ring or applied at once)
// and the frames rendered after it; values range from small grid numbers to any double pattern.
#include "FuzzSupport.h"
#include "veskmurl/Catalogue.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace veskmurl;

constexpr size_t kRecord = 24;
constexpr size_t kMaxRecords = 64; // longer inputs only repeat what 64 commands can do, slower
constexpr int kMaxInnerEngines = 2; // each costs megabytes; two show the binding paths

double valueOf(uint8_t mode, const uint8_t* raw)
{
    double pattern = 0.0;
    std::memcpy(&pattern, raw, sizeof pattern);
    const auto small = static_cast<int8_t>(raw[0]);
    switch (mode % 5)
    {
    case 0: return small / 16.0;
    case 1: return raw[0] / 255.0;
    case 2: return small * 100.0;
    case 3:
    {
        const double extremes[] = { 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                    1e39, -1e12, 0.0 };
        return extremes[raw[0] % 8];
    }
    default: return pattern;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t rates[] = { 8000, 44100, 48000, 96000 };
    dsp::EngineConfig config;
    config.sampleRate = rates[data[0] % 4];
    config.seed = data[0];
    config.masterCompressor = (data[0] & 4) == 0;
    config.microphoneFollowsInput = (data[0] & 8) != 0;
    std::vector<std::unique_ptr<dsp::Engine>> inner;
    auto engine = fuzz::makeTopEngine(config);
    if (engine == nullptr)
        return 0;

    for (size_t at = 1; at + kRecord <= size && at <= kMaxRecords * kRecord; at += kRecord)
    {
        const uint8_t* r = data + at;
        dsp::Command c;
        const uint8_t op = r[0] % (dsp::kCommandTypeCount + 1);
        c.id = r[1] % 13; // 0 and a dozen blocks
        c.blockType = static_cast<uint16_t>(r[2] % (dsp::kBlockTypeCount + 2));
        c.param = r[3];
        c.x = static_cast<int8_t>(r[4]) * 0.5;
        c.y = static_cast<int8_t>(r[5]) * 0.5;
        c.value = valueOf(r[6], r + 8);
        if (r[6] & 0x80)
            c.x = valueOf(r[6] >> 3, r + 8); // the position or argument takes the odd value instead
        c.allInputs = (r[7] & 2) != 0;
        const int offset = static_cast<int8_t>(r[18]);
        c.atSample = offset < 0 ? -1 : engine->now + offset * 64;
        const int frames = (r[16] | (r[17] << 8)) % 1537; // up to a few slices
        const int call = 1 + r[19] % 128 * 8;

        if (op == dsp::kCommandTypeCount)
        {
            // Not a command: bind a new inner engine to stage block `id`.
            if (static_cast<int>(inner.size()) < kMaxInnerEngines && engine->canHoldInner(c.id))
            {
                dsp::EngineConfig innerConfig = config;
                innerConfig.inner = true;
                innerConfig.parent = engine.get();
                auto stage = dsp::Engine::create(innerConfig);
                if (stage != nullptr && engine->attachInner(c.id, stage.get()))
                    inner.push_back(std::move(stage));
            }
        }
        else
        {
            c.type = static_cast<dsp::CommandType>(op);
            if (r[7] & 1)
                engine->push(c);
            else
                engine->apply(c);
        }
        fuzz::renderChecked(*engine, frames, call);
    }
    fuzz::renderChecked(*engine, 2048, 512);
    engine.reset(); // before the inner engines it renders
    return 0;
}
