// Which blocks connect, connection stamps, chains and the exported pair list.
#include "EngineHarness.h"

#include <algorithm>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Translates the slots in the table's flat order array into block ids, in walking order, so
// expectations need not know which slot a block landed in.
std::vector<int32_t> chainIds(const Engine& e, const ChainTable& table, int chain)
{
    std::vector<int32_t> ids;
    const ChainRange r = table.chains[chain];
    for (int i = 0; i < r.length; ++i)
        ids.push_back(e.nodes[table.order[r.start + i]].id);
    return ids;
}

// Looks the slots up afresh on each call, because a slot can pass to another block once its first
// one is removed.
bool linked(const Engine& e, int32_t a, int32_t b) { return e.graph.connected(e.findSlot(a), e.findSlot(b)); }

TEST(Connections, CatchmentBoundaryCountsAsInside)
{
    // The reach is a Euclidean radius of 6, inclusive. The point (4, 4) lies 5.66 away and links;
    // (4.25, 4.25) lies 6.01 away and does not, although both its coordinates are below 6, so a
    // per-axis check would fail here.
    struct Case { double x, y; bool connected; } const cases[] = {
        { 6.0, 0.0, true }, { 6.0, 0.01, false }, { 0.0, -6.0, true }, { 4.0, 4.0, true }, { 4.25, 4.25, false },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, SourceTone, 0, 0));
        e->apply(add(2, FxFilter, c.x, c.y));
        EXPECT_EQ(linked(*e, 1, 2), c.connected) << c.x << "," << c.y;
        EXPECT_EQ(linked(*e, 2, 1), c.connected) << "symmetric";
    }
}

TEST(Connections, KindsDecideWhatLinks)
{
    // The blocks sit 3 apart, well within reach, so a missing link can come only from the pairing
    // of kinds.
    struct Case { uint16_t a, b; bool connected; const char* what; } const cases[] = {
        { SourceTone, SourceTone, false, "two sources" },
        { FxFilter, FxReverb, false, "two effects" },
        { PowerEmitter, FxFilter, false, "emitter and effect" },
        { PowerEmitter, PowerToggle, true, "emitter and logic" },
        { PowerEmitter, PowerPower, true, "emitter and power block" },
        { SourceTone, InputComputerKeyboard, true, "source and controller" },
        { SourceTone, PowerSoundLaser, true, "source and listener" },
        { SourceTone, FxArpeggiator, true, "source and pre-effect" },
        { FxLfo, PowerPower, true, "lfo and power block" },
        { FxLfo, InputTouchpad, true, "lfo and controller" },
        { FxLfo, FxLfo, true, "lfo and lfo" },
        { FxLfo, PowerVoid, true, "lfo and void" },
        { PowerGate, PowerPower, true, "gate and power block" },
        { PowerGate, PowerCounter, true, "gate and logic" },
        { PowerGate, SourceTone, false, "gate and source" },
        { PowerPrism, PowerToggle, false, "path and logic" },
        { PowerVoid, PowerToggle, false, "void and logic" },
        { InputTouchpad, PowerToggle, false, "controller and logic" },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, c.a, 0, 0));
        e->apply(add(2, c.b, 3, 0));
        EXPECT_EQ(linked(*e, 1, 2), c.connected) << c.what;
        // The same pair with the kinds swapped: which block is present first and which one arrives
        // must not affect the result.
        auto reversed = makeEngine();
        reversed->apply(add(1, c.b, 0, 0));
        reversed->apply(add(2, c.a, 3, 0));
        EXPECT_EQ(linked(*reversed, 1, 2), c.connected) << c.what << " (added the other way round)";
    }
}

TEST(Connections, EventsAndStampsFollowTheOrderOfChanges)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, SourceTone, 4, 0));
    e->apply(add(3, FxFilter, 2, 0));
    auto events = eventList(*e);
    // The tones are 4 apart, within reach, yet log nothing because two sources do not link. Adding
    // the filter therefore yields both events, with the newcomer as block and the older tone as
    // other.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::Connect);
    EXPECT_EQ(events[0].block, 3);
    EXPECT_EQ(events[0].other, 1);
    EXPECT_EQ(events[1].other, 2);
    const int s1 = e->findSlot(1), s2 = e->findSlot(2), s3 = e->findSlot(3);
    EXPECT_EQ(e->graph.stamp(s1, s3), 1u);
    EXPECT_EQ(e->graph.stamp(s2, s3), 2u);

    // A move inside the same neighbourhood logs nothing and leaves the chains alone.
    e->eventCount = 0;
    // Cleared so that the checks below see the effect of the next move alone; events add up across
    // apply calls until the count is reset.
    e->chainsChanged = false;
    e->apply(command(CommandType::MoveBlock, 3, 0, 2.5, 0.5));
    EXPECT_EQ(e->eventCount, 0);
    EXPECT_FALSE(e->chainsChanged);

    // Away and back: the pair to tone 1 is made again, after the pair to tone 2.
    e->apply(command(CommandType::MoveBlock, 3, 0, 9.5, 0));
    // At x = 9.5 the filter was out of reach of tone 1 but 5.5 from tone 2, so that link kept its
    // stamp. Coming back makes a new pair with a new stamp rather than restoring the old one.
    e->apply(command(CommandType::MoveBlock, 3, 0, 2.0, 0));
    events = eventList(*e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::Disconnect);
    EXPECT_EQ(events[0].other, 1);
    EXPECT_EQ(events[1].type, EventType::Connect);
    EXPECT_EQ(events[1].other, 1);
    EXPECT_GT(e->graph.stamp(s1, s3), e->graph.stamp(s2, s3));
    EXPECT_TRUE(e->chainsChanged);
    EXPECT_EQ(chainIds(*e, e->pendingChains, 0), (std::vector<int32_t> { 1, 3, 2 }));
}

TEST(Connections, EventsFollowTheOrderOfAdditionNotTheSlots)
{
    // Tone 3 reuses slot 0 but was added after tone 2, so its Connect comes second.
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, SourceTone, 4, 0));
    e->apply(command(CommandType::RemoveBlock, 1));
    e->apply(add(3, SourceTone, 0, 0));
    // Guards the setup: if tone 3 had not landed in a lower slot than tone 2, slot order and order
    // of addition would agree and the checks below would prove nothing.
    ASSERT_LT(e->findSlot(3), e->findSlot(2));
    e->eventCount = 0;
    e->apply(add(4, FxFilter, 2, 0));
    auto events = eventList(*e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::Connect);
    EXPECT_EQ(events[0].block, 4);
    EXPECT_EQ(events[0].other, 2);
    EXPECT_EQ(events[1].type, EventType::Connect);
    EXPECT_EQ(events[1].other, 3);

    e->eventCount = 0;
    // Removal has to report the lost links in the same order, oldest neighbour first, not by slot.
    e->apply(command(CommandType::RemoveBlock, 4));
    events = eventList(*e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::Disconnect);
    EXPECT_EQ(events[0].other, 2);
    EXPECT_EQ(events[1].type, EventType::Disconnect);
    EXPECT_EQ(events[1].other, 3);
}

TEST(Connections, ChainsWalkInStampOrder)
{
    // Tones A and B, then the filter between them: A, filter, B.
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, SourceTone, 4, 0));
    e->apply(add(3, FxFilter, 2, 0));
    ASSERT_EQ(e->pendingChains.chainCount, 1);
    EXPECT_EQ(chainIds(*e, e->pendingChains, 0), (std::vector<int32_t> { 1, 3, 2 }));

    // Filter first: the chain starts at the filter and takes the tones by stamp.
    auto f = makeEngine();
    f->apply(add(3, FxFilter, 2, 0));
    f->apply(add(2, SourceTone, 4, 0));
    f->apply(add(1, SourceTone, 0, 0));
    ASSERT_EQ(f->pendingChains.chainCount, 1);
    EXPECT_EQ(chainIds(*f, f->pendingChains, 0), (std::vector<int32_t> { 3, 2, 1 }));

    // Relink moves a connection after every other one.
    Command relink = command(CommandType::Relink, 3, 1.0);
    f->chainsChanged = false;
    f->apply(relink);
    EXPECT_TRUE(f->chainsChanged);
    EXPECT_EQ(chainIds(*f, f->pendingChains, 0), (std::vector<int32_t> { 3, 2, 1 })) << "pair 3-1 was already last";
    // Names the pair from the tone's side, where the first relink named it from the filter's;
    // either end works. Pair 3-2 becomes the newest, so tone 1 now comes first.
    f->apply(command(CommandType::Relink, 2, 3.0));
    EXPECT_EQ(chainIds(*f, f->pendingChains, 0), (std::vector<int32_t> { 3, 1, 2 }));
}

TEST(Connections, RelinkOfUnconnectedOrSelfOrUnfitIdChangesNothing)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, FxFilter, 3, 0));
    e->apply(add(3, FxReverb, 30, 0));
    const uint32_t stamps = e->graph.stampCounter;
    e->chainsChanged = false;
    // The other id arrives as a double and must be range-checked before it is narrowed. 2 + 2^32
    // would wrap to the connected block 2 if cut to 32 bits, -2147483649 is one below the int32
    // minimum, and 1e300 fits no integer type. Block 3 is out of reach and 1 is the block itself.
    for (double other : { 3.0, 1.0, 2.0 + 4294967296.0, 1e300, -2147483649.0 })
        e->apply(command(CommandType::Relink, 1, other));
    e->apply(command(CommandType::Relink, 3, 1.0));
    EXPECT_EQ(e->graph.stampCounter, stamps);
    EXPECT_FALSE(e->chainsChanged);
    EXPECT_EQ(e->eventCount, 1) << "only the Connect of blocks 1 and 2";
}

TEST(Connections, ExcludedKindsJoinNoChainAndPowerBlocksStandAlone)
{
    // The blocks all lie within 4.2 of one another, so kind and not distance decides who is left
    // out.
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, FxLfo, 1, 0));
    e->apply(add(3, InputComputerKeyboard, -1, 0));
    e->apply(add(4, PowerEmitter, 0, 2));
    e->apply(add(5, PowerToggle, 1, 2));
    e->apply(add(6, FxFilter, 2, 0));
    e->apply(add(7, PowerSoundLaser, 0, -2));
    const ChainTable& t = e->pendingChains;
    ASSERT_EQ(t.chainCount, 2);
    EXPECT_EQ(chainIds(*e, t, 0), (std::vector<int32_t> { 1, 6 }));
    // The emitter links to the toggle, but that neighbour is left out and the emitter forms a
    // chain of one.
    EXPECT_EQ(chainIds(*e, t, 1), (std::vector<int32_t> { 4 }));
    for (int id : { 2, 3, 5, 7 })
        EXPECT_EQ(t.chainOf[e->findSlot(id)], ChainTable::kNoChain) << id;
    EXPECT_EQ(t.chainOf[e->findSlot(6)], 0);
}

TEST(Connections, ExportListsPairsOldestFirstLowerSlotFirst)
{
    auto e = makeEngine();
    e->apply(add(10, FxFilter, 2, 0));  // slot 0
    e->apply(add(20, SourceTone, 0, 0)); // slot 1, stamp 1
    e->apply(add(30, SourceTone, 4, 0)); // slot 2, stamp 2
    e->apply(command(CommandType::Relink, 20, 10.0)); // pair (0, 1) becomes stamp 3
    int32_t pairs[8] = {};
    // Capacity and result are counted in pairs, while the array holds two ids per pair, so 4 pairs
    // need all 8 entries.
    ASSERT_EQ(e->exportConnections(pairs, 4), 2);
    EXPECT_EQ(pairs[0], 10);
    EXPECT_EQ(pairs[1], 30);
    EXPECT_EQ(pairs[2], 10);
    EXPECT_EQ(pairs[3], 20);
    // With too little room the result is the number written, not the number that exists.
    EXPECT_EQ(e->exportConnections(pairs, 1), 1);
    EXPECT_EQ(e->exportConnections(pairs, 0), 0);
}

TEST(Connections, ExportIsCappedAtItsScratch)
{
    // 70 tones and 70 filters on one spot: 4,900 pairs.
    auto e = makeEngine();
    for (int i = 0; i < 70; ++i)
        e->apply(add(1 + i, SourceTone, 0, 0));
    for (int i = 0; i < 70; ++i)
        e->apply(add(100 + i, FxFilter, 0, 0));
    std::vector<int32_t> pairs(2 * 5000);
    ASSERT_EQ(e->exportConnections(pairs.data(), 5000), 4096);
    // Collected in slot order: the 58 lowest tones with all 70 filters, then 36 of the 59th.
    int fromTone59 = 0;
    for (int n = 0; n < 4096; ++n)
    {
        // Tone ids are slot plus one, so a bound of 59 shows that the cut is made in slot order
        // before the sort by stamp. Taking the 4,096 oldest pairs instead would bring in tones up
        // to 70.
        ASSERT_LE(pairs[2 * n], 59);
        fromTone59 += pairs[2 * n] == 59 ? 1 : 0;
    }
    EXPECT_EQ(fromTone59, 4096 - 58 * 70);
    // Oldest first: each tone's pairs were stamped as its filters arrived.
    int32_t previousFilter = 0;
    for (int n = 0; n < 4096; ++n)
    {
        // In collection order the filter ids would fall from 169 back to 100 at the second tone.
        // Sorted by stamp they do not fall, since filter 100 took stamps 1 to 70, filter 101 the
        // next 70, and so on.
        ASSERT_GE(pairs[2 * n + 1], previousFilter);
        previousFilter = pairs[2 * n + 1];
    }
}

TEST(Connections, ChainChangedComparesSlotsInOrder)
{
    ChainTable a, b;
    auto fill = [](ChainTable& t, std::vector<uint16_t> slots) {
        t.chainCount = 1;
        t.chains[0] = { 0, static_cast<uint16_t>(slots.size()) };
        // Slots filled by the previous case must be cleared first, or they would still point at
        // chain 0.
        for (auto& c : t.chainOf)
            c = ChainTable::kNoChain;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            t.order[i] = slots[i];
            t.chainOf[slots[i]] = 0;
        }
    };
    // Equal membership is not enough: the same slots in another order count as changed, and so
    // does a chain that gained a slot. An empty chain counts as changed even against another empty
    // one.
    struct Case { std::vector<uint16_t> a, b; bool changed; } const cases[] = {
        { { 1, 2, 3 }, { 1, 2, 3 }, false },
        { { 1, 2, 3 }, { 1, 3, 2 }, true },
        { { 1, 2 }, { 1, 2, 3 }, true },
        { { 1, 2, 3 }, { 4, 5 }, true },
        { {}, {}, true },
    };
    for (const Case& c : cases)
    {
        fill(a, c.a);
        fill(b, c.b);
        EXPECT_EQ(chainChanged(a, 0, b), c.changed);
    }
}

} // namespace
