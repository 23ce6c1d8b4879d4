#pragma once
// Hit shapes: a block's catalogue outline translated by its position (outlines never rotate).
// Pure functions of their arguments: any thread, no allocation.
#include "veskmurl/Catalogue.h"

#include <cstdint>

namespace veskmurl::dsp {

/// Even-odd point-in-polygon test of (x, y) against the outline placed at (blockX, blockY).
bool pointInOutline(double x, double y, const OutlinePoint* points, int count, double blockX, double blockY);

/// True when the segment from (x1, y1) to (x2, y2) touches the placed outline: fraction 0 when
/// the start lies inside, else the smallest fraction in [0, 1] along the segment at which it
/// crosses an edge (edges parallel to the segment are skipped).
bool segmentHitsOutline(double x1, double y1, double x2, double y2, const OutlinePoint* points, int count,
                        double blockX, double blockY, double& fraction);

/// Axis-aligned box around a placed outline, widened by a margin so that a point or segment
/// outside it can never pass the exact tests above (used only to skip those tests).
struct OutlineBox
{
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;

    bool contains(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
    bool overlapsSegment(double x1, double y1, double x2, double y2) const
    {
        const double lowX = x1 < x2 ? x1 : x2, highX = x1 < x2 ? x2 : x1;
        const double lowY = y1 < y2 ? y1 : y2, highY = y1 < y2 ? y2 : y1;
        return highX >= minX && lowX <= maxX && highY >= minY && lowY <= maxY;
    }
};

OutlineBox outlineBox(const OutlinePoint* points, int count, double blockX, double blockY);

} // namespace veskmurl::dsp
