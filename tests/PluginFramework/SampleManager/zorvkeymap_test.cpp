// Key maps: zone creation around occupied corners, refused overlapping
// changes, moves, deletion under the traversal cursor, and a randomised check
// that no sequence of edits ever makes two zones share a point.
#include "PluginFramework/SampleManager/zorvkeymap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

struct Box
{
    int ln, hn, lv, hv;
    bool operator==(const Box& o) const { return ln == o.ln && hn == o.hn && lv == o.lv && hv == o.hv; }
    bool operator!=(const Box& o) const { return !(*this == o); }
};
Box box(const CZorvAudioPluginKeyZone* z) { return {z->getLowNote(), z->getHighNote(), z->getLowVel(), z->getHighVel()}; }
std::ostream& operator<<(std::ostream& o, const Box& b)
{
    return o << "notes " << b.ln << "-" << b.hn << " vel " << b.lv << "-" << b.hv;
}

std::vector<CZorvAudioPluginKeyZone*> traverse(CZorvAudioPluginKeyMap& m)
{
    std::vector<CZorvAudioPluginKeyZone*> v;
    for (CZorvAudioPluginKeyZone* z = m.beginTraverse(); z; z = m.getNextZone())
        v.push_back(z);
    return v;
}

}  // namespace

TEST(KeyZone, SettersSwapReversedPairsAndSpansIsACrossing)
{
    CZorvAudioPluginKeyZone z(0, 1, 48, 60, 20, 100);
    z.setLowNote(70);
    EXPECT_EQ(box(&z), (Box{60, 70, 20, 100}));
    z.setZone(48, 60, 20, 100);
    z.setHighNote(40);
    EXPECT_EQ(box(&z), (Box{40, 48, 20, 100}));
    CZorvAudioPluginKeyZone r(0, 1, 60, 48, 100, 20);
    EXPECT_EQ(box(&r), (Box{48, 60, 20, 100}));
    EXPECT_TRUE(r.inZone(48, 20));
    EXPECT_TRUE(r.inZone(60, 100));
    EXPECT_FALSE(r.inZone(61, 100));

    CZorvAudioPluginKeyZone a(0, 0, 40, 50, 0, 127), b(0, 0, 0, 127, 60, 70), c(0, 0, 45, 46, 10, 20);
    EXPECT_TRUE(a.spansZone(&b));    // a's notes within b's, b's velocities within a's
    EXPECT_TRUE(b.spansZone(&a));
    EXPECT_TRUE(a.spansZone(&a));    // equal rectangles cross
    EXPECT_FALSE(a.spansZone(&c));   // c lies inside a: contained, not crossing
}

TEST(KeyMap, CreateZoneFromTheFirstFreeCorner)
{
    CZorvAudioPluginKeyMap m(3);
    EXPECT_EQ(m.beginTraverse(), nullptr);
    EXPECT_EQ(m.getZonePtr(60, 64), nullptr);
    CZorvAudioPluginKeyZone* z = m.createZone(3, 60, 48, 100, 20);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(box(z), (Box{48, 60, 20, 100}));
    EXPECT_EQ(z->getKeyMap(), 3);
    EXPECT_EQ(z->getSample(), 3);
    EXPECT_EQ(m.getNumZones(), 1);

    // Zone A covers notes 0-60: the request 50-70 starts at (70, 127), cannot
    // widen down into A, and grows down in velocity instead.
    CZorvAudioPluginKeyMap n(0);
    n.createZone(1, 0, 60, 0, 127);
    CZorvAudioPluginKeyZone* b = n.createZone(2, 50, 70, 0, 127);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(box(b), (Box{70, 70, 0, 127}));

    // All four corners taken: nothing is created.
    CZorvAudioPluginKeyMap full(0);
    full.createZone(0, 0, 127, 0, 127);
    EXPECT_EQ(full.createZone(1, 10, 20, 10, 20), nullptr);
    EXPECT_EQ(full.getNumZones(), 1);
}

TEST(KeyMap, BoundChangesAreRefusedOnOverlap)
{
    CZorvAudioPluginKeyMap m(0);
    CZorvAudioPluginKeyZone* free1 = m.createZone(0, 48, 60, 20, 100);
    m.changeZoneLowNote(free1, 70);
    EXPECT_EQ(box(free1), (Box{60, 70, 20, 100}));
    m.changeZoneHighVel(free1, 10);
    EXPECT_EQ(box(free1), (Box{60, 70, 10, 20}));

    CZorvAudioPluginKeyMap side(0);
    CZorvAudioPluginKeyZone* a = side.createZone(0, 0, 10, 0, 127);
    side.createZone(1, 11, 20, 0, 127);
    side.changeZoneHighNote(a, 11);   // would share note 11
    EXPECT_EQ(box(a), (Box{0, 10, 0, 127}));
    side.changeZoneHighNote(a, 10);
    EXPECT_EQ(box(a), (Box{0, 10, 0, 127}));

    // A plus-shaped crossing: no corner of either lies in the other.
    CZorvAudioPluginKeyMap plus(0);
    plus.createZone(0, 40, 50, 0, 127);
    CZorvAudioPluginKeyZone* bar = plus.createZone(1, 0, 127, 60, 70);
    ASSERT_NE(bar, nullptr);
    Box before = box(bar);
    EXPECT_NE(before, (Box{0, 127, 60, 70}));   // createZone itself could not make the crossing
    CZorvAudioPluginKeyZone* h = plus.createZone(2, 0, 30, 60, 70);
    ASSERT_NE(h, nullptr);
    plus.changeZoneHighNote(h, 127);
    EXPECT_EQ(box(h).hn, 30);
}

TEST(KeyMap, MoveZoneLeadingEdgeFirstAndClamped)
{
    CZorvAudioPluginKeyMap m(0);
    CZorvAudioPluginKeyZone* z = m.createZone(0, 10, 10, 30, 40);
    m.moveZone(z, 11, 45);
    EXPECT_EQ(box(z), (Box{11, 11, 35, 45}));
    m.moveZone(z, 10, 40);
    EXPECT_EQ(box(z), (Box{10, 10, 30, 40}));

    CZorvAudioPluginKeyZone* w = m.createZone(1, 100, 120, 0, 10);
    m.moveZone(w, 120, 10);
    EXPECT_EQ(box(w), (Box{120, 127, 0, 10}));

    // A blocked move keeps the bounds that were refused.
    CZorvAudioPluginKeyMap b(0);
    CZorvAudioPluginKeyZone* mover = b.createZone(0, 0, 9, 0, 9);
    b.createZone(1, 15, 20, 0, 9);
    b.moveZone(mover, 10, 9);   // high note 19 is refused, then low note 10 swaps into 9..10
    EXPECT_EQ(box(mover), (Box{9, 10, 0, 9}));
}

TEST(KeyMap, DeletingUnderTheTraversalCursor)
{
    struct Case
    {
        int stepsBefore;   // getNextZone calls after beginTraverse
        int deleteIndex;   // zone deleted (the one under the cursor)
        std::vector<int> rest;
    } cases[] = {{0, 0, {1, 2}}, {1, 1, {2}}, {2, 2, {}}};
    for (const Case& c : cases) {
        CZorvAudioPluginKeyMap m(0);
        std::vector<CZorvAudioPluginKeyZone*> z{m.createZone(0, 0, 0, 0, 0), m.createZone(1, 1, 1, 0, 0),
                                                m.createZone(2, 2, 2, 0, 0)};
        CZorvAudioPluginKeyZone* cur = m.beginTraverse();
        for (int i = 0; i < c.stepsBefore; ++i)
            cur = m.getNextZone();
        ASSERT_EQ(cur, z[size_t(c.deleteIndex)]);
        m.deleteZone(cur);
        std::vector<int> seen;
        for (CZorvAudioPluginKeyZone* n = m.getNextZone(); n; n = m.getNextZone())
            seen.push_back(n->getSample());
        EXPECT_EQ(seen, c.rest) << "deleting zone " << c.deleteIndex;
        EXPECT_EQ(m.getNumZones(), 2);
    }

    CZorvAudioPluginKeyMap only(0);
    only.createZone(0, 5, 5, 5, 5);
    only.deleteZone(only.beginTraverse());
    EXPECT_EQ(only.getNextZone(), nullptr);
    EXPECT_EQ(only.getNumZones(), 0);

    // Root deleted under the cursor, then a fresh traversal: new root once, then its successor.
    CZorvAudioPluginKeyMap r(0);
    r.createZone(0, 0, 0, 0, 0);
    r.createZone(1, 1, 1, 0, 0);
    r.createZone(2, 2, 2, 0, 0);
    r.deleteZone(r.beginTraverse());
    EXPECT_EQ(r.beginTraverse()->getSample(), 1);
    EXPECT_EQ(r.getNextZone()->getSample(), 2);
    EXPECT_EQ(r.getNextZone(), nullptr);
}

TEST(KeyMap, LookupsAndEditsInsideATraversalDoNotCutItShort)
{
    CZorvAudioPluginKeyMap m(0);
    for (int i = 0; i < 4; ++i)
        m.createZone(i, i * 10, i * 10 + 5, 0, 127);
    std::vector<int> seen;
    for (CZorvAudioPluginKeyZone* z = m.beginTraverse(); z; z = m.getNextZone()) {
        seen.push_back(z->getSample());
        EXPECT_NE(m.getZonePtr(35, 64), nullptr);
        EXPECT_TRUE(m.sampleUsedInMap(3));
        m.changeZoneHighVel(z, 120);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(KeyMap, ZonesForASample)
{
    CZorvAudioPluginKeyMap m(0);
    int samples[] = {5, 7, 5, 5};
    for (int i = 0; i < 4; ++i)
        m.createZone(samples[i], i * 10, i * 10 + 5, 0, 127);
    m.deleteAllZonesForSample(5);
    ASSERT_EQ(m.getNumZones(), 1);
    EXPECT_EQ(m.beginTraverse()->getSample(), 7);
    EXPECT_FALSE(m.sampleUsedInMap(5));
    EXPECT_TRUE(m.sampleUsedInMap(7));
    CZorvAudioPluginKeyZone* z = m.getZonePtr(12, 3);
    m.changeZoneSample(z, 9);
    EXPECT_TRUE(m.sampleUsedInMap(9));
}

// Random create, change, move and delete sequences: never two zones sharing a
// point; getZonePtr equals a brute-force first match; a refused change leaves
// the bounds as they were.
TEST(KeyMap, RandomEditsNeverOverlap)
{
    std::mt19937 rng(717);
    auto r = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 40; ++round) {
        CZorvAudioPluginKeyMap m(1);
        for (int step = 0; step < 60; ++step) {
            std::vector<CZorvAudioPluginKeyZone*> zones = traverse(m);
            int op = zones.empty() ? 0 : r(6);
            CZorvAudioPluginKeyZone* z = zones.empty() ? nullptr : zones[size_t(r(int(zones.size())))];
            int a = r(128), b = r(128);
            switch (op) {
            case 0: m.createZone(r(50), a, b, r(128), r(128)); break;
            case 1: m.changeZoneLowNote(z, a); break;
            case 2: m.changeZoneHighNote(z, a); break;
            case 3: m.changeZoneLowVel(z, a); break;
            case 4: m.moveZone(z, a, b); break;
            default: m.deleteZone(z); break;
            }
            zones = traverse(m);
            ASSERT_EQ(int(zones.size()), m.getNumZones());
            int owner[128][128];
            for (auto& row : owner)
                for (int& o : row)
                    o = -1;
            for (size_t i = 0; i < zones.size(); ++i) {
                Box bx = box(zones[i]);
                ASSERT_LE(bx.ln, bx.hn);
                ASSERT_LE(bx.lv, bx.hv);
                for (int n = bx.ln; n <= bx.hn; ++n)
                    for (int v = bx.lv; v <= bx.hv; ++v) {
                        ASSERT_EQ(owner[n][v], -1) << "round " << round << " step " << step << " point " << n << "," << v;
                        owner[n][v] = int(i);
                    }
            }
            for (int k = 0; k < 20; ++k) {
                int n = r(128), v = r(128);
                CZorvAudioPluginKeyZone* expect = owner[n][v] < 0 ? nullptr : zones[size_t(owner[n][v])];
                ASSERT_EQ(m.getZonePtr(n, v), expect);
            }
        }
    }

    // A change that is refused leaves all four bounds as they were, also when
    // the new value would have swapped the pair.
    CZorvAudioPluginKeyMap m(0);
    m.createZone(0, 50, 60, 0, 127);
    CZorvAudioPluginKeyZone* z = m.createZone(1, 10, 20, 10, 20);
    const Box before = box(z);
    m.changeZoneHighNote(z, 55);
    EXPECT_EQ(box(z), before);
    m.changeZoneLowNote(z, 127);
    EXPECT_EQ(box(z), before);
}

using KeyMapDeathTest = ::testing::Test;

TEST(KeyMapDeathTest, PreconditionsStopTheProcess)
{
    EXPECT_DEATH(
        {
            CZorvAudioPluginKeyMap m(0);
            m.createZone(0, 128, 0, 0, 0);
        },
        "nLowNote>=0 && nLowNote<128");
    EXPECT_DEATH(
        {
            CZorvAudioPluginKeyMap m(0);
            CZorvAudioPluginKeyZone other(1, 0, 0, 0, 0, 0);
            m.changeZoneLowNote(&other, 3);
        },
        "ptrZone->getKeyMap\\(\\)==m_nKeyMapID");
    EXPECT_DEATH(
        {
            CZorvAudioPluginKeyMap m(0);
            CZorvAudioPluginKeyZone z(0, 0, 0, 0, 0, 0);
            m.deleteZone(&z);
        },
        "m_ptrRootZone!=NULL");
    EXPECT_DEATH({ CZorvAudioPluginKeyZone z(0, -1, 0, 0, 0, 0); }, "nSampleID>=0");
}
