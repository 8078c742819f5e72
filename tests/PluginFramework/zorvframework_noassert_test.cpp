// Built against the framework without assertions: requests that the
// assertions would stop must neither crash nor touch memory out of range.
#include "PluginFramework/NodeList/zorvnodelist.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/Queue/zorvqueue2.h"

#include <gtest/gtest.h>

#ifndef ZORV_NO_ASSERT
#error "this test must be built without assertions"
#endif

TEST(FrameworkWithoutAssertions, OutOfRangePatchRequestsStayInside)
{
    CZorvAudioPluginParameter templ(0, "Cutoff", "Hz", 0.5f, false);
    CZorvAudioPluginParameter* templates[] = {&templ};
    CZorvAudioPluginPatchMemory memory(4, 1, "Program", templates);
    // Without assertions an out-of-range patch index is held to the range. With four patches, -1
    // gives patch 0 and 4, one past the end, gives patch 3.
    EXPECT_EQ(memory.getPtrPatch(-1), memory.getPtrPatch(0));
    EXPECT_EQ(memory.getPtrPatch(4), memory.getPtrPatch(3));
    // Index 7 on a patch with one parameter lands on its only parameter, index 0.
    EXPECT_EQ(memory.getPtrPatch(0)->getPtrParameter(7), memory.getPtrPatch(0)->getPtrParameter(0));
    CZorvAudioPluginPatch* ptrThird = memory.getPtrPatch(2);
    // Copies with an out-of-range destination (4) or source (-1) must leave patch 2 as the same
    // object.
    memory.copyPatch(2, 4);
    memory.copyPatch(-1, 2);
    EXPECT_EQ(memory.getPtrPatch(2), ptrThird);
}

TEST(FrameworkWithoutAssertions, RemovingANodeThatIsNotInTheListIsIgnored)
{
    CZorvNode nodes[3];
    for (int i = 0; i < 3; ++i)
        nodes[i].init(i);
    CZorvNodeList list;
    list.init(kListType0);
    // Removing from an empty list, a node not in the list, and null must each return without
    // touching the links.
    list.removeFromList(&nodes[0]); // empty list
    list.add2List(&nodes[0]);
    list.add2List(&nodes[1]);
    list.removeFromList(&nodes[2]); // not a member
    list.removeFromList(nullptr);
    // Only the two appended nodes remain, in the order they were added, and the walk then ends
    // with -1.
    EXPECT_EQ(list.beginTraverse(), 0);
    EXPECT_EQ(list.nextNode(), 1);
    EXPECT_EQ(list.nextNode(), -1);
}

TEST(FrameworkWithoutAssertions, InvalidQueueSizeIsRefused)
{
    CZorvQueue queue;
    // A size of 24 and a size of 0 are both refused with a nonzero result. The size reads 16
    // afterwards, and the queue still takes a command and gives it back.
    EXPECT_NE(queue.setQueueSize(24), 0);
    EXPECT_NE(queue.setQueueSize(0), 0);
    EXPECT_EQ(queue.getSize(), 16);
    queue.push(CZorvAudioPluginCommand(kNoteOnCommand, 1, 0.0, 1, 0));
    CZorvAudioPluginCommand out;
    EXPECT_TRUE(queue.pop(out));
    EXPECT_EQ(out.m_nData1, 1);
}
