#pragma once
// Whether the editor's top-level window is the one in front, asked of the X server: the window
// that the window manager names in the root window's _NET_ACTIVE_WINDOW is compared with the
// editor's own window, each taken up to its ancestor just below the root. In a plug-in the editor
// sits inside the host's window, so the question is whether that host window is in front. Focus
// moving into the embedded browser's window keeps the answer true (it has the same ancestor).
#include <juce_gui_basics/juce_gui_basics.h>

namespace veskmurl::plugin {

/// False when the editor has no native window (not on screen) or no X display is reachable.
/// Message thread.
bool isEditorWindowForeground(const juce::Component& editor);

} // namespace veskmurl::plugin
