#pragma once
// One element of a `vm_commands` batch read into an engine command: each key with its default
// when absent, integers wrapped to their field's width, and an error text instead of a guess when
// a key holds the wrong JSON type.
#include "PatchMerge.h"

#include <veskmurl/Command.h>

#include <cstdint>
#include <string>

namespace veskmurl::plugin {

struct PageCommand
{
    dsp::Command command; // atSample -1, allInputs false
    uint32_t stage = 0;   // stage block id whose inner engine the command is for; 0 the top engine
    std::string key;      // block key of an added block ("b" and the id when absent)
};

/// Reads `element`; false with `error` set when it is not an object or a key has the wrong type.
bool readPageCommand(const Json& element, PageCommand& out, std::string& error);

/// Whether an engine applies the command at all: a command type and block type it knows, finite
/// numbers. Only such commands are mirrored into the document, so the two never part ways.
bool engineAccepts(const dsp::Command& command);

} // namespace veskmurl::plugin
