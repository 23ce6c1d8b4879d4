#pragma once
// Cutting a corner out of a native X11 window (the Shape extension), so that the parent window's
// own drawing shows and takes the mouse there.

namespace veskmurl::browser
{
// Gives `window` the shape of its width x height area minus the bottom-right square of `corner`
// pixels, both for drawing and for input. Nothing happens without a display or the extension.
void shapeWithoutCorner (unsigned long window, int width, int height, int corner);
} // namespace veskmurl::browser
