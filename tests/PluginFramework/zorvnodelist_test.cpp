/*
 * Tests a linked list whose nodes carry one set of next and previous links and two data words for
 * each list type, so one node can sit in lists of two types at once. The list keeps its own
 * traversal cursor: beginTraverse returns the root's id, each nextNode returns the id that
 * follows, and both return -1 when nothing is left. Most cases remove nodes in the middle of a
 * walk and check where the cursor goes next. A death test pins the assertion messages for broken
 * preconditions.
 */
#include "PluginFramework/NodeList/zorvnodelist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NodeListTest : public ::testing::Test
{
protected:
    // Gives node i the id i, so the ids a traversal returns are also indices into nodes. The
    // table-driven test calls this again to reset between cases.
    void SetUp() override
    {
        for (int i = 0; i < 10; ++i)
            nodes[i].init(i);
        list.init(kListType0);
    }
    void add(std::initializer_list<int> ids)
    {
        for (int id : ids)
            list.add2List(&nodes[id]);
    }
    std::vector<int> traverse(CZorvNodeList& l)
    {
        std::vector<int> ids;
        // This restarts the list's own cursor, so it must not be called while another walk of the
        // same list is still in progress.
        for (int id = l.beginTraverse(); id != -1; id = l.nextNode())
            ids.push_back(id);
        return ids;
    }
    std::vector<int> traverse() { return traverse(list); }

    CZorvNode nodes[10];
    CZorvNodeList list;
};

} // namespace

TEST_F(NodeListTest, EmptyListTraversesNothing)
{
    EXPECT_EQ(list.beginTraverse(), -1);
    EXPECT_EQ(list.nextNode(), -1);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(NodeListTest, AppendsInOrder)
{
    add({4, 7, 2});
    EXPECT_EQ(traverse(), (std::vector<int>{4, 7, 2}));
    EXPECT_EQ(list.nextNode(), -1);
}

// Removing the node under the cursor, in each of the four positions: the
// traversal goes on with the node that followed it.
TEST_F(NodeListTest, RemovingTheCursorNodeKeepsTheTraversalGoing)
{
    struct Case
    {
        const char* strName;
        std::vector<int> ids;
        int nStepsBeforeRemoval; // nextNode calls after beginTraverse
        int nRemove;
        std::vector<int> rest;   // what nextNode returns afterwards, then -1
        std::vector<int> after;  // the list afterwards
    };
    const Case cases[] = {
        {"root", {4, 7, 2}, 0, 4, {7, 2}, {7, 2}},
        {"middle", {4, 7, 2}, 1, 7, {2}, {4, 2}},
        {"last", {4, 7, 2}, 2, 2, {}, {4, 7}},
        {"only", {4}, 0, 4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        // Re-running SetUp gives each case fresh node ids and an empty list, so links left by the
        // previous case cannot leak in.
        SetUp();
        for (int id : c.ids)
            list.add2List(&nodes[id]);
        // For "middle": beginTraverse gives 4 and one nextNode gives 7. Removing 7 makes the next
        // nextNode return 2 and then -1, leaving the list as 4, 2.
        int nCurrent = list.beginTraverse();
        for (int i = 0; i < c.nStepsBeforeRemoval; ++i)
            nCurrent = list.nextNode();
        ASSERT_EQ(nCurrent, c.nRemove);
        list.removeFromList(&nodes[c.nRemove]);
        std::vector<int> rest;
        for (int id = list.nextNode(); id != -1; id = list.nextNode())
            rest.push_back(id);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(traverse(), c.after);
        // A removed node's links for this list type are cleared to null, not left pointing into
        // the list.
        EXPECT_EQ(nodes[c.nRemove].getNext(kListType0), nullptr);
        EXPECT_EQ(nodes[c.nRemove].getPrevious(kListType0), nullptr);
    }
}

TEST_F(NodeListTest, RemovedRootThenNewTraversalReturnsNewRootOnce)
{
    add({4, 7, 2});
    EXPECT_EQ(list.beginTraverse(), 4);
    list.removeFromList(&nodes[4]);
    // After root 4 is removed, a fresh walk starts at the new root 7 and returns 7 once, then 2.
    EXPECT_EQ(list.beginTraverse(), 7);
    EXPECT_EQ(list.nextNode(), 2);
    EXPECT_EQ(list.nextNode(), -1);
}

TEST_F(NodeListTest, RemovingVisitedAndUnvisitedNodesDuringATraversal)
{
    add({1, 2, 3, 4, 5});
    std::vector<int> seen;
    for (int id = list.beginTraverse(); id != -1; id = list.nextNode()) {
        seen.push_back(id);
        if (id == 3) {
            list.removeFromList(&nodes[1]); // visited: no effect on the walk
            list.removeFromList(&nodes[4]); // not yet visited: skipped
        }
    }
    // Node 4 was removed while the cursor was on 3, so the walk went straight from 3 to 5.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(traverse(), (std::vector<int>{2, 3, 5}));
}

TEST_F(NodeListTest, StolenNodeIsVisitedAgainAtTheTail)
{
    add({4, 7, 2});
    std::vector<int> seen;
    bool bStolen = false;
    for (int id = list.beginTraverse(); id != -1; id = list.nextNode()) {
        seen.push_back(id);
        if (id == 4 && !bStolen) {
            bStolen = true;
            // Removing node 4 and appending it again puts it after 2, so the same walk meets it a
            // second time. bStolen limits this to one move so that the loop ends.
            list.removeFromList(&nodes[4]);
            list.add2List(&nodes[4]);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 7, 2, 4}));
}

TEST_F(NodeListTest, NodeInTwoListsKeepsBothLinkSets)
{
    CZorvNodeList keyList;
    keyList.init(kListType1);
    add({1, 2, 3});
    keyList.add2List(&nodes[5]);
    keyList.add2List(&nodes[2]);
    keyList.add2List(&nodes[8]);

    // Four distinct values show whether a write to one type or word reaches another.
    nodes[2].setListData1(kListType0, 11);
    nodes[2].setListData2(kListType0, 12);
    nodes[2].setListData1(kListType1, 13);
    nodes[2].setListData2(kListType1, 14);

    list.removeFromList(&nodes[2]);
    EXPECT_EQ(traverse(), (std::vector<int>{1, 3}));
    EXPECT_EQ(traverse(keyList), (std::vector<int>{5, 2, 8}));
    // Removal leaves the data words alone.
    EXPECT_EQ(nodes[2].getListData1(kListType0), 11);
    EXPECT_EQ(nodes[2].getListData2(kListType1), 14);

    // Appending to either list clears the data words of both types.
    list.add2List(&nodes[2]);
    EXPECT_EQ(nodes[2].getListData1(kListType0), -1);
    EXPECT_EQ(nodes[2].getListData2(kListType0), -1);
    EXPECT_EQ(nodes[2].getListData1(kListType1), -1);
    EXPECT_EQ(nodes[2].getListData2(kListType1), -1);
    // Appending to the type-0 list leaves the type-1 order 5, 2, 8 unchanged, even though both
    // sets of data words were cleared.
    EXPECT_EQ(traverse(keyList), (std::vector<int>{5, 2, 8}));
    EXPECT_EQ(traverse(), (std::vector<int>{1, 3, 2}));
}

TEST_F(NodeListTest, InitEmptiesWithoutTouchingNodes)
{
    add({1, 2});
    nodes[1].setListData1(kListType0, 5);
    // init empties the list, but the nodes keep their data words and their old links, as the next
    // checks show.
    list.init(kListType0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.beginTraverse(), -1);
    EXPECT_EQ(nodes[1].getListData1(kListType0), 5);
    EXPECT_EQ(nodes[1].getNext(kListType0), &nodes[2]);
}

TEST(NodeListDeathTest, BrokenPreconditionsStop)
{
    CZorvNode node;
    node.init(0);
    CZorvNode outsider;
    outsider.init(1);
    CZorvNodeList list;
    list.init(kListType0);
    // On an empty list the root check fires before the node is even looked at.
    EXPECT_DEATH(list.removeFromList(&node), "failed assertion `m_ptrRoot!=NULL'");
    EXPECT_DEATH(list.add2List(nullptr), "failed assertion `ptrNewNode!=NULL'");
    // The message names the source file and line, so the pattern matches any line number.
    EXPECT_DEATH(node.init(-1), "zorvnode.cpp:[0-9]+: failed assertion `nID>=0'");
    EXPECT_DEATH(list.init((eListType)2), "failed assertion `newtype>=0 && newtype<kMaxListTypes'");
    EXPECT_DEATH(node.getNext((eListType)-1), "failed assertion `type>=0 && type<kMaxListTypes'");
    list.add2List(&node);
    // A node that is not in the list is caught before its null link is followed.
    EXPECT_DEATH(list.removeFromList(&outsider), "failed assertion `ptrOldNode==m_ptrRoot");
    EXPECT_DEATH(list.removeFromList(nullptr), "failed assertion `ptrOldNode!=NULL'");
}
