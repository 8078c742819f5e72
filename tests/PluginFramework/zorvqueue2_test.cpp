/*
 * Exercises the command ring and the command hand-off that carries command records between
 * threads. A command is a record of type, two integer data fields, a double value and a time. The
 * ring returns commands oldest first, wraps its indices, overwrites its oldest entry when full,
 * and empties whenever its size is set. The hand-off instead refuses a post when it is full. It
 * can be drained into a ring, and a two-thread run checks that each record arrives once, whole and
 * in order.
 */
#include "PluginFramework/Queue/zorvqueue2.h"
#include "PluginFramework/Queue/zorvcommandhandoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Builds a note-on record with the note in m_nData1, value 0.0, 100 in m_nData2 and the given
// time, which defaults to -1.
CZorvAudioPluginCommand note(int nNote, int nTime = -1)
{
    return CZorvAudioPluginCommand(kNoteOnCommand, nNote, 0.0, 100, nTime);
}

// Pops until pop reports false, collecting each record's m_nData1. The queue is left empty and the
// order is the ring's pop order.
std::vector<int> popAllNotes(CZorvQueue& queue)
{
    std::vector<int> notes;
    CZorvAudioPluginCommand command;
    while (queue.pop(command))
        notes.push_back(command.m_nData1);
    return notes;
}

} // namespace

TEST(CommandRecord, DefaultsMeanNoCommand)
{
    CZorvAudioPluginCommand command;
    EXPECT_EQ(command.m_nType, kNoCommand);
    // Pins the numeric values of the command kinds as well as the names, so a renumbering shows up
    // here.
    EXPECT_EQ(command.m_nType, 3);
    EXPECT_EQ(command.m_nData1, -1);
    EXPECT_EQ(command.m_dValue, -1.0);
    EXPECT_EQ(command.m_nData2, -1);
    EXPECT_EQ(command.m_nTime, -1);
    EXPECT_EQ(kControllerCommand, 0);
    EXPECT_EQ(kNoteOnCommand, 1);
    EXPECT_EQ(kNoteOffCommand, 2);
}

TEST(CommandQueue, NewRingHolds16AndPopsNothing)
{
    CZorvQueue queue;
    EXPECT_EQ(queue.getSize(), 16);
    CZorvAudioPluginCommand out(kControllerCommand, 7, 0.5, 9, 3);
    // An empty ring must report failure without touching the out-record, so callers can keep a
    // stale value after a false return.
    EXPECT_FALSE(queue.pop(out));
    // A failed pop leaves the out-record as it was.
    EXPECT_EQ(out.m_nType, kControllerCommand);
    EXPECT_EQ(out.m_nData1, 7);
    EXPECT_EQ(out.m_dValue, 0.5);
    EXPECT_EQ(out.m_nData2, 9);
    EXPECT_EQ(out.m_nTime, 3);
}

TEST(CommandQueue, FifoOrderCopiesAllFields)
{
    CZorvQueue queue;
    EXPECT_TRUE(queue.push(CZorvAudioPluginCommand(kNoteOnCommand, 60, 0.25, 100, 5)));
    EXPECT_TRUE(queue.push(CZorvAudioPluginCommand(kControllerCommand, 131, 0.75, 136, 0)));
    EXPECT_TRUE(queue.push(CZorvAudioPluginCommand(kNoteOffCommand, 60, 0.0, 0, -1)));
    CZorvAudioPluginCommand out;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.m_nType, kNoteOnCommand);
    EXPECT_EQ(out.m_nData1, 60);
    EXPECT_EQ(out.m_dValue, 0.25);
    EXPECT_EQ(out.m_nData2, 100);
    EXPECT_EQ(out.m_nTime, 5);
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.m_nType, kControllerCommand);
    EXPECT_EQ(out.m_nData2, 136);
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.m_nType, kNoteOffCommand);
    EXPECT_FALSE(queue.pop(out));
}

TEST(CommandQueue, IndicesWrapPastTheLastSlot)
{
    CZorvQueue queue;
    // A return of 0 means the resize was accepted. A resize also empties the ring, which the
    // resize test checks.
    ASSERT_EQ(queue.setQueueSize(512), 0);
    // Move the indices near the end first, so the 511 commands straddle slot 511.
    for (int i = 0; i < 300; ++i)
        queue.push(note(i));
    // After 300 pushes and pops the indices both sit at slot 300. The 511 commands below then fill
    // slots 300..511 and wrap to 0..298, one short of full, so nothing is dropped.
    popAllNotes(queue);
    std::vector<int> expected;
    for (int i = 0; i < 511; ++i) {
        queue.push(note(i));
        expected.push_back(i);
    }
    EXPECT_EQ(queue.getCount(), 511);
    EXPECT_EQ(popAllNotes(queue), expected);
}

TEST(CommandQueue, SizeOneUsesASingleSlot)
{
    CZorvQueue queue;
    ASSERT_EQ(queue.setQueueSize(1), 0);
    for (int i = 0; i < 3; ++i) {
        // With one slot the same slot is reused on each round, and each pop still sees only the
        // latest note.
        queue.push(note(40 + i));
        EXPECT_EQ(popAllNotes(queue), std::vector<int>{40 + i});
    }
}

TEST(CommandQueue, FullRingDropsItsOldestCommand)
{
    CZorvQueue queue;
    ASSERT_EQ(queue.setQueueSize(512), 0);
    // push still returns true on a full ring. Note 0 is overwritten by note 512, so the count
    // stops at 512 and notes 1..512 remain.
    for (int i = 0; i < 513; ++i)
        EXPECT_TRUE(queue.push(note(i)));
    EXPECT_EQ(queue.getCount(), 512);
    std::vector<int> expected;
    for (int i = 1; i < 513; ++i)
        expected.push_back(i);
    EXPECT_EQ(popAllNotes(queue), expected);

    // Far past full on a small ring: still the newest, each once.
    ASSERT_EQ(queue.setQueueSize(4), 0);
    // Pushing 11 notes into 4 slots overwrites seven times, leaving notes 7, 8, 9 and 10 in order
    // with none repeated.
    for (int i = 0; i < 11; ++i)
        queue.push(note(i));
    EXPECT_EQ(popAllNotes(queue), (std::vector<int>{7, 8, 9, 10}));
}

TEST(CommandQueue, ResizeDiscardsPendingCommands)
{
    CZorvQueue queue;
    queue.push(note(1));
    queue.push(note(2));
    // The two pending notes are discarded, not carried into the new 32-slot ring.
    ASSERT_EQ(queue.setQueueSize(32), 0);
    EXPECT_EQ(queue.getSize(), 32);
    EXPECT_EQ(queue.getCount(), 0);
    EXPECT_TRUE(popAllNotes(queue).empty());
}

TEST(CommandQueueDeathTest, SizeMustBeAPositivePowerOfTwo)
{
    CZorvQueue queue;
    // Size 24 fails the power-of-two assertion and size 0 fails the positive-size assertion. The
    // patterns match the assertion text, so their escaping must follow it.
    EXPECT_DEATH(queue.setQueueSize(24), "failed assertion `\\(int\\)pow\\(2.0,\\(double\\)floor\\(log\\(\\(double\\)nQueueSize\\)/log\\(2.0\\)\\+0.5\\)\\)==nQueueSize'");
    EXPECT_DEATH(queue.setQueueSize(0), "zorvqueue2.cpp:[0-9]+: failed assertion `nQueueSize>0'");
}

TEST(CommandHandoff, PassesCommandsInOrderAndRefusesWhenFull)
{
    CZorvCommandHandoff handoff;
    // Fills the hand-off to exactly kCapacity, so the next post is refused rather than
    // overwriting.
    for (uint32_t i = 0; i < CZorvCommandHandoff::kCapacity; ++i)
        EXPECT_TRUE(handoff.post(note((int)i)));
    EXPECT_FALSE(handoff.post(note(999)));
    EXPECT_EQ(handoff.getCount(), CZorvCommandHandoff::kCapacity);

    CZorvQueue queue;
    ASSERT_EQ(queue.setQueueSize(512), 0);
    // drainInto returns how many records it moved. The 512-slot ring must hold all of them for the
    // order check below.
    EXPECT_EQ(handoff.drainInto(queue), (int)CZorvCommandHandoff::kCapacity);
    std::vector<int> notes = popAllNotes(queue);
    ASSERT_EQ(notes.size(), CZorvCommandHandoff::kCapacity);
    for (uint32_t i = 0; i < CZorvCommandHandoff::kCapacity; ++i)
        EXPECT_EQ(notes[i], (int)i);
    // After a full drain the hand-off is empty, so take fails and a new post is accepted again.
    CZorvAudioPluginCommand out;
    EXPECT_FALSE(handoff.take(out));
    EXPECT_TRUE(handoff.post(note(5)));
}

// One producer thread against one consumer thread: every command arrives
// once, whole and in order (a torn or reordered record shows as a wrong
// sequence).
TEST(CommandHandoff, OneProducerOneConsumerAcrossThreads)
{
    CZorvCommandHandoff handoff;
    const int nTotal = 20000;
    std::thread producer([&] {
        for (int i = 0; i < nTotal;) {
            // Every field is derived from i (m_nData2 is i XOR a fixed mask), so a record
            // assembled from two different posts fails the comparison below.
            CZorvAudioPluginCommand command(kNoteOnCommand, i, (double)i, i ^ 0x5a5a, i);
            // A refused post leaves i unchanged, so the same command is retried after yielding.
            if (handoff.post(command))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int nExpected = 0;
    int nBroken = 0;
    CZorvAudioPluginCommand out;
    while (nExpected < nTotal) {
        // An empty hand-off is not an error. The consumer yields and polls again until all nTotal
        // commands have arrived.
        if (!handoff.take(out)) {
            std::this_thread::yield();
            continue;
        }
        if (out.m_nData1 != nExpected || out.m_dValue != (double)nExpected || out.m_nData2 != (nExpected ^ 0x5a5a) ||
            out.m_nTime != nExpected)
            ++nBroken;
        ++nExpected;
    }
    // The join happens only after the consumer has taken every command, so the producer is never
    // left blocked on a full hand-off.
    producer.join();
    EXPECT_EQ(nBroken, 0);
    EXPECT_FALSE(handoff.take(out));
}
