#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

using namespace veskmurl::dsp;

TEST(Maths, ReferenceValuesBitForBit)
{
    EXPECT_EQ(portableExp2(0.5), 0x1.6a09e667f3bccp+0);
    EXPECT_EQ(portableLog2(3.0), 0x1.95c01a39fbd69p+0);
    EXPECT_EQ(portableSin(2.0), 0x1.d18f6ead1b445p-1);
}

TEST(Maths, Pcg32ReferenceSeeding)
{
    Pcg32 g;
    g.seed(42, 54);
    EXPECT_EQ(g.next(), 0xa15c02b7u);
    EXPECT_EQ(g.next(), 0x7b47f409u);
    EXPECT_EQ(g.next(), 0xba1d3330u);
}
