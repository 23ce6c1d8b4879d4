#pragma once
// The sample seam of the page-command code, answered by the processor's own sample references.
#include "processor/SampleSeam.h"

#include <memory>

namespace veskmurl::plugin {

class VeskMurlProcessor;

std::unique_ptr<SampleSeam> makeProcessorSampleSeam(VeskMurlProcessor& processor);

} // namespace veskmurl::plugin
