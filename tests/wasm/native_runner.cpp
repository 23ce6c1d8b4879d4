// The native side of the build-identity check. It plays a scenario (render plan, command pushes,
// sample attachments, view changes) into a native top engine and its stage engines exactly the way
// the WebAssembly host does, and writes a trace of everything the page could observe: push and
// attach results, audio, the event log and the world exports after every call.
//
//   native_runner compile <case.json> <scenario.json>   patch document -> command pushes
//   native_runner render <scenario.json> <trace.bin>     the trace
//   native_runner bench <scenario.json> <repeats>        prints the best render seconds from the
//                                                        scenario's "timedFrom" frame on (no trace)
//   native_runner busy <unused> <patch.json>             the busy self-playing world as a patch
//   native_runner draw <requests.json> <floats.bin>      default impulses and table pictures
#include "../engine/BusyPatch.h"
#include "dsp/Convolution.h"
#include "dsp/TablePicture.h"
#include "engine/ExportRecords.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"
#include "veskmurl/Patch.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace veskmurl::dsp;
using nlohmann::json;

namespace {

// Player's audio arrays hold this many frames, so no entry of a scenario's "calls" may exceed it.
constexpr int kMaxCall = 4096;

// A missing or malformed file makes json::parse throw. Nothing in the runner catches that, so the
// run ends before a trace is written.
json readJson(const char* path)
{
    std::ifstream in(path);
    return json::parse(in);
}

// Reads the eight values in the order pushAction() writes them; the two must change together. at()
// throws when the array is too short.
Command commandFrom(const json& c)
{
    Command command;
    command.type = static_cast<CommandType>(c.at(0).get<int>());
    command.id = c.at(1).get<int32_t>();
    command.blockType = static_cast<uint16_t>(c.at(2).get<int>());
    command.x = c.at(3).get<double>();
    command.y = c.at(4).get<double>();
    command.param = static_cast<uint8_t>(c.at(5).get<int>());
    command.value = c.at(6).get<double>();
    // The sample time travels as a double, which is exact for whole numbers up to 2^53.
    command.atSample = saturatingTrunc<int64_t>(c.at(7).get<double>());
    return command;
}

json pushAction(const Command& c, int32_t stage)
{
    // Frame 0 makes play() push the command before its first process call.
    return { { "frame", 0 }, { "op", "push" }, { "stage", stage },
             { "c", { static_cast<int>(c.type), c.id, c.blockType, c.x, c.y, c.param, c.value, static_cast<double>(c.atSample) } } };
}

// compile: the patch's commands come first, at frame 0, the top level before the stages.
int compile(const char* inPath, const char* outPath)
{
    json scenario = readJson(inPath);
    json actions = json::array();
    if (scenario.contains("patch"))
    {
        veskmurl::patch::Loaded loaded;
        std::string error;
        if (!veskmurl::patch::parsePatch(scenario["patch"], loaded, error))
        {
            std::fprintf(stderr, "patch: %s\n", error.c_str());
            return 1;
        }
        // The top level has to come first: NativeHost::stage() creates an inner engine only after
        // the top engine has applied the command that adds the block holding it.
        for (const Command& c : loaded.commands)
            actions.push_back(pushAction(c, 0));
        for (const auto& stage : loaded.stages)
            if (stage.patch)
                for (const Command& c : stage.patch->commands)
                    actions.push_back(pushAction(c, stage.block));
        // The patch's seed replaces one given in the scenario, and start() later reads it from
        // there. With the patch erased, the output holds plain pushes in its place.
        scenario["seed"] = loaded.seed;
        scenario.erase("patch");
    }
    // The scenario's own actions keep their order. They should be sorted by frame, since play()
    // stops at the first action that is not due yet and would delay an earlier one behind it.
    for (const json& a : scenario.value("actions", json::array()))
        actions.push_back(a);
    scenario["actions"] = actions;
    std::ofstream(outPath) << scenario.dump();
    return 0;
}

// The host's inner engines on demand, as the WebAssembly host makes them.
struct NativeHost
{
    // Declared before the stages so that it is destroyed after them, as the config of each inner
    // engine points to this one.
    std::unique_ptr<Engine> top;
    std::map<int32_t, std::unique_ptr<Engine>> stages;
    // The block id of the stage on view, or 0 for the top engine.
    int32_t view = 0;
    int32_t sampleRate = 48000;
    uint64_t seed = 0;

    // Without a parent this describes the top engine, with one an inner engine. Rate and seed are
    // the same for both, so they must be set before the first engine is created.
    EngineConfig config(const Engine* parent) const
    {
        EngineConfig c;
        c.sampleRate = sampleRate;
        c.seed = seed;
        c.masterCompressor = true;
        c.microphoneFollowsInput = false;
        c.inner = parent != nullptr;
        c.parent = parent;
        return c;
    }

    // Returns the engine inside block `id`, creating and attaching it on first use. The result is
    // null when the block cannot hold one, or when creating or attaching fails; in the last case
    // the new engine is freed on return.
    Engine* stage(int32_t id)
    {
        // Queued commands may add or remove the very block asked for, so they are applied before
        // the lookups below.
        top->drainCommands();
        // Drops engines the top engine no longer refers to. Comparing pointers rather than ids
        // also catches a block that now has a different inner engine or none.
        for (auto it = stages.begin(); it != stages.end();)
            it = top->findInner(it->first) != it->second.get() ? stages.erase(it) : std::next(it);
        if (auto found = stages.find(id); found != stages.end())
            return found->second.get();
        if (!top->canHoldInner(id))
            return nullptr;
        std::unique_ptr<Engine> inner = Engine::create(config(top.get()));
        if (!inner || !top->attachInner(id, inner.get()))
            return nullptr;
        return stages.emplace(id, std::move(inner)).first->second.get();
    }

    // The viewed stage may have gone since stage() last tidied the map, so the pointer is checked
    // again here. The view then falls back to the top engine.
    Engine& viewed()
    {
        if (view != 0)
            if (auto found = stages.find(view); found != stages.end() && top->findInner(view) == found->second.get())
                return *found->second;
        return *top;
    }
};

// Collects raw bytes in the machine's own byte order, with no tags or padding. A reader has to
// know the sequence of writes, so changing the order or width of one changes the format.
class Trace
{
public:
    void u32(uint32_t v) { put(&v, 4); }
    void f32(float v) { put(&v, 4); }
    void f64(double v) { put(&v, 8); }
    void floats(const float* v, int n) { put(v, static_cast<size_t>(n) * 4); }
    void words(const uint32_t* v, int n) { put(v, static_cast<size_t>(n) * 4); }
    const std::vector<char>& bytes() const { return data; }

private:
    void put(const void* p, size_t n)
    {
        const char* c = static_cast<const char*>(p);
        data.insert(data.end(), c, c + n);
    }
    std::vector<char> data;
};

// Scratch space for writeExports(), reused after each call. The array sizes match the limits
// passed to the export functions: three floats a particle, two ids a pair, four floats a beam.
struct Buffers
{
    float particles[3 * kMaxParticles];
    int32_t pairs[2 * kExportedPairs];
    uint32_t powered[kExportedPowered];
    float beams[4 * kMaxBeams];
    Playhead playheads[kExportedPlayheads];
    MonitorRecord monitors[kExportedMonitors];
};

// Writes six sections, each a count followed by that many records. Two particles, for example,
// take 4 bytes for the count and 2 * 3 * 4 = 24 for the floats. An empty section still writes its
// count of 0.
void writeExports(Engine& engine, Buffers& b, Trace& t)
{
    int n = exportParticles(engine, b.particles, kMaxParticles);
    t.u32(static_cast<uint32_t>(n));
    t.floats(b.particles, 3 * n);
    n = engine.exportConnections(b.pairs, kExportedPairs);
    t.u32(static_cast<uint32_t>(n));
    t.words(reinterpret_cast<const uint32_t*>(b.pairs), 2 * n);
    n = exportPowered(engine, b.powered, kExportedPowered);
    t.u32(static_cast<uint32_t>(n));
    t.words(b.powered, n);
    n = exportBeams(engine, b.beams, nullptr, kMaxBeams);
    t.u32(static_cast<uint32_t>(n));
    t.floats(b.beams, 4 * n);
    n = engine.exportPlayheads(b.playheads, kExportedPlayheads);
    t.u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // Written field by field, with the block id as a float, so the struct's layout in memory
        // does not reach the trace.
        t.f32(static_cast<float>(b.playheads[i].block));
        t.f32(b.playheads[i].position);
    }
    n = engine.exportMonitors(b.monitors, kExportedMonitors);
    t.u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
    {
        t.f32(static_cast<float>(b.monitors[i].block));
        t.floats(b.monitors[i].values, 4);
    }
}

// Writes the count, then five doubles (40 bytes) an event, and empties the log so that the next
// call's trace holds new events only.
void writeEvents(Engine& engine, Trace& t)
{
    t.u32(static_cast<uint32_t>(engine.eventCount));
    for (int i = 0; i < engine.eventCount; ++i)
    {
        const EngineEvent& e = engine.events[i];
        t.f64(static_cast<double>(e.sample));
        // The integer fields go through an unsigned type first, so a -1 would be written as
        // 4294967295.
        t.f64(static_cast<double>(static_cast<uint32_t>(e.tick)));
        t.f64(static_cast<double>(static_cast<uint8_t>(e.type)));
        t.f64(static_cast<double>(static_cast<uint32_t>(e.block)));
        t.f64(static_cast<double>(static_cast<uint32_t>(e.other)));
    }
    engine.eventCount = 0;
}

// The test sine of the module's input buffers, computed the same way.
void fillSine(float* left, float* right, int64_t start, int n, int32_t rate, double frequency, double gain)
{
    // The phase is counted from the start of the current second, which keeps the numbers small: at
    // rate 48000, start 96010 gives 10. The wave joins up across seconds only when the frequency
    // is a whole number.
    const int64_t first = floorMod<int64_t>(start, rate);
    for (int i = 0; i < n; ++i)
    {
        const int64_t frame = (first + i) % rate;
        const double p = frequency * static_cast<double>(frame) / static_cast<double>(rate);
        // Whole turns are removed before the sine: 440 Hz at frame 150 of 48000 gives p = 1.375,
        // leaving 0.375 of a turn. Reordering this arithmetic could change the last bits of the
        // result.
        left[i] = right[i] = static_cast<float>(gain * portableSin(6.283185307179586 * (p - std::trunc(p))));
    }
}

struct Player
{
    json scenario;
    NativeHost host;
    // The sample channels by index, filled in start() and not resized during play, since attach
    // hands out pointers into them. An empty right channel stands for a mono sample.
    std::vector<std::vector<float>> left, right;
    Buffers buffers {};
    float outL[kMaxCall], outR[kMaxCall], inL[kMaxCall], inR[kMaxCall];

    // Returns false when the top engine cannot be created. It must succeed before play() or act()
    // is called.
    bool start(const char* path)
    {
        scenario = readJson(path);
        host.sampleRate = scenario.value("sampleRate", 48000);
        host.seed = scenario.value("seed", uint64_t { 1 });
        host.top = Engine::create(host.config(nullptr));
        if (!host.top)
            return false;
        for (const json& s : scenario.value("samples", json::array()))
        {
            left.push_back(s.at("left").get<std::vector<float>>());
            right.push_back(s.contains("right") && s["right"].is_array() ? s["right"].get<std::vector<float>>() : std::vector<float>());
        }
        return true;
    }

    // Carries out one action. A push or an attach adds one result word to the trace, a view change
    // adds none, and an unknown op is ignored.
    void act(const json& a, Trace* t)
    {
        const std::string op = a.at("op").get<std::string>();
        const int32_t stage = a.value("stage", 0);
        if (op == "push")
        {
            // A stage that cannot be had counts as a refused push and is traced as 0.
            Engine* engine = stage == 0 ? host.top.get() : host.stage(stage);
            const bool queued = engine != nullptr && engine->push(commandFrom(a.at("c")));
            if (t)
                t->u32(queued ? 1 : 0);
        }
        else if (op == "attach")
        {
            const size_t k = a.at("sample").get<size_t>();
            Engine* engine = stage == 0 ? host.top.get() : host.stage(stage);
            bool attached = false;
            if (engine != nullptr)
            {
                // host.stage() drains the top engine but not the stage's own queue. Pushes waiting
                // there are applied now, so that a block they add exists before the sample is
                // attached to it by id.
                if (stage != 0)
                    engine->drainCommands();
                SampleView view;
                view.left = left[k].data();
                view.right = right[k].empty() ? nullptr : right[k].data();
                view.frames = static_cast<uint32_t>(left[k].size());
                view.sampleRate = a.value("rate", 0.0);
                attached = engine->attachSample(a.at("id").get<int32_t>(), view);
            }
            if (t)
                t->u32(attached ? 1 : 0);
        }
        else if (op == "view")
        {
            // The view is kept even if the stage cannot be made; viewed() then shows the top
            // engine.
            host.view = stage;
            if (stage != 0)
                host.stage(stage);
        }
    }

    // Plays the whole scenario; with a trace, records everything observable. Returns the seconds
    // spent from the first call at or after the scenario's "timedFrom" frame to the end.
    double play(Trace* t)
    {
        const int64_t timedFrom = scenario.value("timedFrom", int64_t { 0 });
        bool timing = false;
        std::chrono::steady_clock::time_point started;
        // If the scenario has no actions this yields a null value, whose size is 0, and the loop
        // below has nothing to carry out.
        const json& actions = scenario["actions"];
        const std::vector<int> calls = scenario.at("calls").get<std::vector<int>>();
        const int64_t total = scenario.at("frames").get<int64_t>();
        const bool withInput = scenario.contains("input") && scenario["input"].is_object();
        const double frequency = withInput ? scenario["input"].value("frequency", 0.0) : 0.0;
        const double gain = withInput ? scenario["input"].value("gain", 0.0) : 0.0;
        size_t next = 0, call = 0;
        for (int64_t position = 0; position < total; ++call)
        {
            // Actions take effect between calls, never inside one: with calls of 128 frames, an
            // action at frame 300 waits for the call that starts at 384.
            while (next < actions.size() && actions[next].at("frame").get<int64_t>() <= position)
                act(actions[next++], t);
            // The call sizes repeat until the total is reached, and the last is cut short. Calls
            // of 128 and 512 over 1000 frames give 128, 512, 128 and 232. Sizes must be positive,
            // or the position would stop moving.
            const int n = static_cast<int>(std::min<int64_t>(calls[call % calls.size()], total - position));
            // The clock starts at a call boundary, after that call's actions; later actions and
            // the filling of the input are part of the time.
            if (!timing && position >= timedFrom)
            {
                timing = true;
                started = std::chrono::steady_clock::now();
            }
            if (withInput)
                fillSine(inL, inR, position, n, host.sampleRate, frequency, gain);
            host.top->process(withInput ? inL : nullptr, withInput ? inR : nullptr, outL, outR, static_cast<uint32_t>(n));
            position += n;
            if (t)
            {
                t->u32(static_cast<uint32_t>(n));
                // Only the left input is recorded, because fillSine() writes the same values to
                // both channels.
                if (withInput)
                    t->floats(inL, n);
                t->floats(outL, n);
                t->floats(outR, n);
                // Events are taken from the top engine, while the exports follow the current view.
                writeEvents(*host.top, *t);
                writeExports(host.viewed(), buffers, *t);
            }
            else
            {
                // Without a trace the log still has to be emptied after each call, as
                // writeEvents() does otherwise.
                host.top->eventCount = 0;
            }
        }
        // The result is 0 when no call starts at or after "timedFrom".
        return timing ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() : 0.0;
    }
};

// busy: the busy world of the engine benchmarks as a patch document, every parameter it sets.
int writeBusyPatch(const char* outPath)
{
    auto engine = Engine::create(EngineConfig {});
    busy::buildBusyPatch(*engine);
    json blocks = json::array();
    for (int i = 0; i < engine->activeCount; ++i)
    {
        const Node& node = engine->nodes[engine->activeSlots[i]];
        const BlockDef& def = blockCatalogue[node.type];
        json params = json::object();
        // A parameter still at its catalogue default is left out of the document.
        for (int p = 0; p < def.paramCount; ++p)
            if (node.params[p] != def.params[p].defaultValue)
                params[std::string(def.params[p].key)] = node.params[p];
        blocks.push_back({ { "id", "b" + std::to_string(node.id) }, { "type", std::string(def.id) }, { "x", node.x },
                           { "y", node.y }, { "params", params } });
    }
    std::ofstream(outPath) << json { { "version", 2 }, { "seed", 1 }, { "blocks", blocks } }.dump();
    return 0;
}

// draw: each request's floats one after the other, as the module's drawing helpers write them.
int draw(const char* inPath, const char* outPath)
{
    // The output has no counts or separators, so a reader works out each length from the requests.
    // An impulse of 4 frames gives 8 floats, the left channel before the right.
    std::vector<float> out;
    for (const json& r : readJson(inPath))
    {
        if (r.at("op") == "impulse")
        {
            const int frames = r.at("frames").get<int>();
            std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
            makeDefaultImpulse(left.data(), right.data(), frames, r.at("rate").get<double>());
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        else
        {
            // Any op other than "impulse" is taken as a table picture.
            std::vector<float> picture(static_cast<size_t>(r.at("points").get<int>()));
            drawTablePicture(picture.data(), r.at("table").get<int>(), r.at("position").get<double>(),
                             static_cast<int>(picture.size()), r.at("scale").get<double>());
            out.insert(out.end(), picture.begin(), picture.end());
        }
    }
    std::ofstream(outPath, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: native_runner compile|render|bench <in> <out|repeats>\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "compile")
        return compile(argv[2], argv[3]);
    if (mode == "draw")
        return draw(argv[2], argv[3]);
    if (mode == "busy")
        return writeBusyPatch(argv[3]);
    // Player goes on the heap because it is large: its four audio arrays alone take 65536 bytes.
    // This first start also checks the rate for bench, which does not look at the result of its
    // later starts.
    auto player = std::make_unique<Player>();
    if (!player->start(argv[2]))
    {
        std::fprintf(stderr, "engine refused the scenario's rate\n");
        return 1;
    }
    if (mode == "render")
    {
        Trace trace;
        player->play(&trace);
        std::ofstream(argv[3], std::ios::binary).write(trace.bytes().data(), static_cast<std::streamsize>(trace.bytes().size()));
        return 0;
    }
    if (mode == "bench")
    {
        // atoi gives 0 for text that is not a number, so at least one run takes place.
        const int repeats = std::max(1, std::atoi(argv[3]));
        double best = 1e300;
        for (int r = 0; r < repeats; ++r)
        {
            // A new player each time keeps engine state and the scenario position from carrying
            // over between runs. The shortest time is kept, being the one least disturbed by other
            // load.
            auto fresh = std::make_unique<Player>();
            fresh->start(argv[2]);
            best = std::min(best, fresh->play(nullptr));
        }
        std::printf("%.9f\n", best);
        return 0;
    }
    // An unknown mode ends here, after its second argument has already been loaded as a scenario.
    return 2;
}
