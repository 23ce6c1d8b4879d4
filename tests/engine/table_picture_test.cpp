// The page's table picture, synthesised on demand, against the bank the engine plays from.
#include "dsp/TableBank.h"
#include "dsp/TablePartials.h"
#include "dsp/TablePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// Both pictures must match float for float. NaN never equals itself, so the case with a NaN
// position and scale also shows that neither writer passes the NaN on.
TEST(TablePicture, EqualsTheBanksLevelZeroReadTheSameWay)
{
    const auto bank = std::make_unique<TableBank>(48000.0);
    struct Case
    {
        int table;
        double position;
        int points;
        double scale;
    };
    // A scale of 2.0 / 48.0 spans two of the 48 cycles table 2 stores, and 0.1 spans two of table
    // 0's 20. Tables -3 and 99 and position -1 lie out of range.
    const Case cases[] = {
        { 0, 0.0, 200, 0.1 }, { 1, 0.37, 200, 0.25 }, { 2, 1.0, 200, 2.0 / 48.0 }, { 3, 0.5, 64, 2.0 / 24.0 },
        { 4, 0.2, 200, 1.0 }, { 5, 0.99, 2, 1.0 },    { 6, 0.61, 1, 1.0 },          { 7, 0.0, 300, 1.0 },
        { 8, 1.0, 200, 1.0 }, { -3, 0.5, 50, 1.0 },   { 99, -1.0, 50, 5.0 },        { 4, NAN, 20, NAN },
    };
    for (const Case& c : cases)
    {
        std::vector<float> fromBank(static_cast<size_t>(c.points)), picture(static_cast<size_t>(c.points));
        writeTablePicture(*bank, fromBank.data(), c.table, c.position, c.points, c.scale);
        drawTablePicture(picture.data(), c.table, c.position, c.points, c.scale);
        EXPECT_EQ(picture, fromBank) << c.table << " " << c.position << " " << c.points << " " << c.scale;
    }
}

TEST(TablePicture, PeaksAtOneAndDrawsNothingForNoPoints)
{
    std::vector<float> picture(2048);
    // The whole period of the sawtooth-like SYNC table touches its peak.
    drawTablePicture(picture.data(), 6, 0.0, 2048, 1.0);
    float peak = 0.0f;
    for (float v : picture)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_NEAR(peak, 1.0f, 1e-3f);

    // The fill value 7 exposes a write: a count of zero or below must leave the buffer alone.
    std::vector<float> untouched(4, 7.0f);
    drawTablePicture(untouched.data(), 0, 0.5, 0, 1.0);
    drawTablePicture(untouched.data(), 0, 0.5, -5, 1.0);
    EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

TEST(TablePicture, PeriodsClampTheTable)
{
    const int expected[] = { 20, 8, 48, 24, 1, 1, 1, 1, 1 };
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(tablePeriodOf(t), expected[t]);
    // An index past either end takes the nearest table: -3 reads table 0's 20 periods, 99 reads
    // table 8's single one.
    EXPECT_EQ(tablePeriodOf(-3), 20);
    EXPECT_EQ(tablePeriodOf(99), 1);
}

} // namespace
