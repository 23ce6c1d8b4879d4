#include "WindowShape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace veskmurl::browser
{
namespace
{
// A connection of our own (JUCE keeps its own private); opened on first use, kept for the process.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}
} // namespace

void shapeWithoutCorner (unsigned long window, int width, int height, int corner)
{
    auto* d = display();
    int eventBase = 0, errorBase = 0;
    if (d == nullptr || window == 0 || width <= 0 || height <= 0 || ! XShapeQueryExtension (d, &eventBase, &errorBase))
        return;
    const auto w = static_cast<unsigned short> (width);
    const int c = corner < width && corner < height ? corner : 0;
    XRectangle parts[2] = {
        { 0, 0, w, static_cast<unsigned short> (height - c) },                                             // all but the bottom strip
        { 0, static_cast<short> (height - c), static_cast<unsigned short> (width - c), static_cast<unsigned short> (c) }, // bottom strip left of the corner
    };
    const int count = c > 0 ? 2 : 1;
    XShapeCombineRectangles (d, static_cast<Window> (window), ShapeBounding, 0, 0, parts, count, ShapeSet, Unsorted);
    XShapeCombineRectangles (d, static_cast<Window> (window), ShapeInput, 0, 0, parts, count, ShapeSet, Unsorted);
    XFlush (d);
}
} // namespace veskmurl::browser
