#pragma once
// A busy self-playing patch for the allocation test and the render benchmark: a ring of
// emitters firing inwards fast enough to keep the particle pool near full, prisms and voids in
// the middle, powered lasers turning through prism fans, and sources, logic blocks and gates for
// the particles and beams to play. Uses only the engine's public commands.
#include "CommandBuilders.h"
#include "veskmurl/Engine.h"
#include "sim/Params.h"
#include "veskmurl/Catalogue.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace veskmurl::dsp::busy {

/// Lays the patch out through `world`: world.add(type, x, y) places a block and returns its id,
/// world.set(id, param, engineValue) sets one of its parameters. Returns the number of blocks.
template <typename World>
int layOutBusyWorld(World& world)
{
    constexpr double kPi = 3.141592653589793;
    int count = 0;
    auto put = [&](uint16_t type, double x, double y) {
        ++count;
        return world.add(type, x, y);
    };

    // 64 emitters on a circle of radius 60, aimed at the middle, four ticks apart.
    constexpr int kEmitters = 64;
    for (int i = 0; i < kEmitters; ++i)
    {
        const double a = 2.0 * kPi * i / kEmitters;
        const int32_t e = put(PowerEmitter, 60.0 * std::cos(a), 60.0 * std::sin(a));
        world.set(e, EmitterParam::Angle, a * 180.0 / kPi + 180.0 + (i % 7) - 3.0);
        world.set(e, EmitterParam::SelfPoweredMode, 1.0);
        world.set(e, EmitterParam::Rate, 1.0 + (i % 3));
        world.set(e, EmitterParam::Speed, 2.0 + (i % 4));
        world.set(e, EmitterParam::Range, 2000.0);
        if (i % 4 == 0)
        {
            world.set(e, EmitterParam::Sync, 1.0);
            world.set(e, EmitterParam::Division, 0.0625);
        }
    }

    // A field of sources with their power and logic, hit by particles and beams.
    for (int gx = -3; gx <= 3; ++gx)
        for (int gy = -3; gy <= 3; ++gy)
        {
            const double x = gx * 12.0, y = gy * 12.0;
            const int cell = (gx + 3) * 7 + (gy + 3);
            switch (cell % 6)
            {
            case 0:
                put(SourceTone, x, y);
                put(PowerPulse, x + 3.0, y);
                break;
            case 1:
                put(SourceTone, x, y);
                put(PowerCounter, x + 3.0, y);
                break;
            case 2:
                put(SourceNoise, x, y);
                put(PowerChance, x + 3.0, y);
                break;
            case 3:
            {
                put(SourceTone, x, y);
                const int32_t p = put(PowerPower, x + 3.0, y);
                world.set(p, PowerParam::CutByHits, 1.0);
                break;
            }
            case 4:
            {
                const int32_t prism = put(PowerPrism, x, y);
                world.set(prism, PrismParam::Streams, 3.0);
                world.set(prism, PrismParam::Rotate, 100.0 + cell);
                break;
            }
            default:
                put(PowerToggle, x, y);
                put(PowerGate, x + 3.0, y);
                put(SourceTone, x + 5.0, y + 3.0);
                break;
            }
        }

    // Voids at the rim keep particles from leaving for ever.
    for (int i = 0; i < 16; ++i)
    {
        const double a = 2.0 * kPi * (i + 0.5) / 16;
        put(PowerVoid, 75.0 * std::cos(a), 75.0 * std::sin(a));
    }

    // Eight turning lasers, powered, with long beams through the prism field.
    for (int i = 0; i < 8; ++i)
    {
        const double a = 2.0 * kPi * i / 8;
        const double x = 45.0 * std::cos(a), y = 45.0 * std::sin(a);
        const int32_t laser = put(PowerLaser, x, y);
        world.set(laser, LaserParam::Angle, -90.0 + 45.0 * i);
        world.set(laser, LaserParam::Range, 1200.0);
        world.set(laser, LaserParam::Rotate, 40.0 + 10.0 * i);
        put(PowerPower, x + 3.0, y);
    }

    // Sound-lasers listening to the live input.
    for (int i = 0; i < 4; ++i)
    {
        const double x = -20.0 + 13.0 * i, y = 55.0;
        put(SourceAudioIn, x, y);
        const int32_t listener = put(PowerSoundLaser, x + 3.0, y);
        world.set(listener, SoundLaserParam::Range, 900.0);
    }
    return count;
}

/// Fills `engine` with the patch; returns the number of blocks added.
inline int buildBusyPatch(Engine& engine)
{
    struct EngineWorld
    {
        Engine& engine;
        int32_t next = 1;
        int32_t add(uint16_t type, double x, double y)
        {
            engine.apply(harness::add(next, type, x, y));
            return next++;
        }
        void set(int32_t id, int param, double value) { engine.apply(harness::setParam(id, static_cast<uint8_t>(param), value)); }
    } world { engine };
    return layOutBusyWorld(world);
}

/// The patch as a patch document (what a host restores into the plug-in), ids "b1", "b2", ...
inline std::string busyPatchDocument()
{
    struct Block
    {
        uint16_t type;
        double x, y;
        std::string params;
    };
    struct DocumentWorld
    {
        std::vector<Block> blocks;
        int32_t add(uint16_t type, double x, double y)
        {
            blocks.push_back({ type, x, y, {} });
            return static_cast<int32_t>(blocks.size());
        }
        void set(int32_t id, int param, double value)
        {
            auto& block = blocks[static_cast<size_t>(id - 1)];
            block.params += (block.params.empty() ? "\"" : ",\"") + std::string(blockDef(block.type)->params[param].key) + "\":" + number(value);
        }
        static std::string number(double value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%.9g", value);
            return text;
        }
    } world;
    layOutBusyWorld(world);
    std::string text = R"({"format":"veskmurl.patch","version":2,"blocks":[)";
    for (size_t i = 0; i < world.blocks.size(); ++i)
    {
        const auto& b = world.blocks[i];
        text += std::string(i == 0 ? "" : ",") + "{\"id\":\"b" + std::to_string(i + 1) + "\",\"type\":\"" + std::string(blockDef(b.type)->id)
                + "\",\"x\":" + DocumentWorld::number(b.x) + ",\"y\":" + DocumentWorld::number(b.y) + ",\"params\":{" + b.params + "}}";
    }
    return text + "]}";
}

} // namespace veskmurl::dsp::busy
