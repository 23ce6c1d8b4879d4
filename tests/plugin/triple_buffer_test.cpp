/*
 * Plays writer and reader in turn on one thread, so each hand-over is checked in a fixed order,
 * without timing.
 */
#include "processor/SnapshotTripleBuffer.h"

#include <gtest/gtest.h>

using veskmurl::plugin::SnapshotTripleBuffer;

TEST(SnapshotTripleBuffer, ATakeReturnsOnlyTheNewestPublishOnce)
{
    auto buffer = std::make_unique<SnapshotTripleBuffer>();
    EXPECT_EQ(buffer->take(), nullptr); // nothing published yet

    buffer->writeSlot().sequence = 1;
    buffer->publish();
    buffer->writeSlot().sequence = 2;
    buffer->publish();

    const auto* newest = buffer->take();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->sequence, 2);
    // Nothing was published since the last take, so 2 is not handed out twice.
    EXPECT_EQ(buffer->take(), nullptr);

    // The slot the reader holds is never handed to the writer.
    buffer->writeSlot().sequence = 3;
    EXPECT_EQ(newest->sequence, 2);
    buffer->publish();
    // Written but not published, so the take below must still give 3.
    buffer->writeSlot().sequence = 4;
    EXPECT_EQ(newest->sequence, 2);
    const auto* next = buffer->take();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->sequence, 3);
}
