#pragma once
// The engine's band-limited wavetables: the tone bank, the morphing table bank and its voice reader.
#include "TableBank.h"
#include "TablePartials.h"
#include "WavetableBank.h"
#include "WavetableVoice.h"
