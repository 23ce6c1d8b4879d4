// Whole top-level entries of the document that the page replaces as they are (labels, the
// connection order). The engine reads them only when it is built, so no rebuild follows.
#include "VeskMurlProcessor.h"

namespace veskmurl::plugin {

void VeskMurlProcessor::setDocumentEntry(const std::string& name, Json value)
{
    const juce::ScopedLock lock(documentLock);
    if (patchDocument.is_object())
        patchDocument[name] = std::move(value);
}

void VeskMurlProcessor::eraseDocumentEntry(const std::string& name)
{
    const juce::ScopedLock lock(documentLock);
    if (patchDocument.is_object())
        patchDocument.erase(name);
}

} // namespace veskmurl::plugin
