// Point and segment tests against block outlines.
#include "sim/Outline.h"

namespace veskmurl::dsp {

// Tests points and segments against an outline by adding the block position to its vertices on the
// fly. The segment test first asks the point test about its start, then looks for the nearest edge
// crossing. The box is a cheap filter to try before either of them.
bool pointInOutline(double x, double y, const OutlinePoint* points, int count, double blockX, double blockY)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const double xi = blockX + points[i].x, yi = blockY + points[i].y;
        const double xj = blockX + points[j].x, yj = blockY + points[j].y;
        // Exactly one end must lie above y, so a shared vertex is not counted twice, and a
        // horizontal edge drops out before the division by yj - yi.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool segmentHitsOutline(double x1, double y1, double x2, double y2, const OutlinePoint* points, int count,
                        double blockX, double blockY, double& fraction)
{
    if (pointInOutline(x1, y1, points, count, blockX, blockY))
    {
        fraction = 0.0;
        return true;
    }
    const double dx = x2 - x1, dy = y2 - y1;
    bool found = false;
    double best = 1.0;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const double ax = blockX + points[j].x, ay = blockY + points[j].y;
        const double ex = blockX + points[i].x - ax, ey = blockY + points[i].y - ay;
        const double denominator = dx * ey - dy * ex;
        // A segment of zero length also ends here for each edge, so it hits only when its start is
        // inside.
        if (denominator == 0.0)
            continue; // parallel to the segment
        const double qx = ax - x1, qy = ay - y1;
        // t runs along the segment, u along the edge. From (0,2) to (8,2) against the edge
        // (4,0)-(4,4), both are 0.5.
        const double t = (qx * ey - qy * ex) / denominator;
        const double u = (qx * dy - qy * dx) / denominator;
        if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0)
            continue;
        if (!found || t < best)
        {
            best = t;
            found = true;
        }
    }
    // Without a hit, the caller's fraction stays untouched.
    if (found)
        fraction = best;
    return found;
}

OutlineBox outlineBox(const OutlinePoint* points, int count, double blockX, double blockY)
{
    // Interpolated crossings may round a hair past the vertices; the margin keeps the box a
    // strict superset of what the exact tests accept.
    constexpr double kMargin = 1e-6;
    // Starting from the block position can only enlarge the box.
    OutlineBox box { blockX, blockY, blockX, blockY };
    for (int i = 0; i < count; ++i)
    {
        const double x = blockX + points[i].x, y = blockY + points[i].y;
        box.minX = x < box.minX ? x : box.minX;
        box.maxX = x > box.maxX ? x : box.maxX;
        box.minY = y < box.minY ? y : box.minY;
        box.maxY = y > box.maxY ? y : box.maxY;
    }
    box.minX -= kMargin;
    box.minY -= kMargin;
    box.maxX += kMargin;
    box.maxY += kMargin;
    return box;
}

} // namespace veskmurl::dsp
