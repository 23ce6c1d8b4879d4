/*
 * Moves files to the desktop's trash through GIO and gives callers one process-wide object behind
 * the Trash interface.
 */
#include "PatchFiles.h"

#include <gio/gio.h>

namespace veskmurl::plugin {
namespace {

class GioTrash final : public Trash
{
public:
    bool moveToTrash(const juce::File& file) override
    {
        GFile* gfile = g_file_new_for_path(file.getFullPathName().toRawUTF8());
        GError* error = nullptr;
        const bool moved = g_file_trash(gfile, nullptr, &error) != FALSE;
        if (error != nullptr)
            g_error_free(error);
        g_object_unref(gfile);
        return moved;
    }
};

} // namespace

Trash& systemTrash()
{
    // Built on the first call; later calls return the same object.
    static GioTrash trash;
    return trash;
}

} // namespace veskmurl::plugin
