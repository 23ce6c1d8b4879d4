/*
 * Gives names to the indexes used with a node's params array. A number holds only for its own
 * block type: Sync is 5 for an emitter, 4 for a laser and 2 for a pulse. Shared code must
 * therefore pick the namespace by type, as selfPowered does.
 */
#pragma once
// Parameter numbers of the simulation's block types, in catalogue order (a test checks them
// against the catalogue keys).

namespace veskmurl::dsp {

namespace EmitterParam {
constexpr int Angle = 0, Speed = 1, Rate = 2, Range = 3, SelfPoweredMode = 4, Sync = 5, Division = 6, Swing = 7, Offset = 8;
}
namespace LaserParam {
constexpr int Angle = 0, Range = 1, Rotate = 2, SelfPoweredMode = 3, Sync = 4, TurnBeats = 5, Restart = 6;
}
namespace SoundLaserParam {
constexpr int Angle = 0, Range = 1, Band = 2, Threshold = 3, Invert = 4, Hold = 5;
}
namespace PrismParam {
constexpr int Angle = 0, Rotate = 1, Streams = 2, Spread = 3;
}
namespace PulseParam {
// Sync selects the beat values over the ones in seconds.
constexpr int Logic = 0, PulseLength = 1, Sync = 2, PulseBeats = 3, Delay = 4, DelayBeats = 5;
}
namespace CounterParam {
constexpr int Steps = 0, Hits = 1, Rotate = 2, Pattern = 3;
}
namespace ToggleParam {
constexpr int Logic = 0;
}
namespace ChanceParam {
constexpr int Chance = 0;
}
namespace GateParam {
constexpr int Invert = 0;
}
namespace PowerParam {
constexpr int CutByHits = 0;
}
namespace StageParam {
constexpr int Gain = 0, KeepParticles = 1;
}

} // namespace veskmurl::dsp
