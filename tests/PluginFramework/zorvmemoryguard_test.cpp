#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macservices.h"
#include "tests/PluginFramework/zorvallocationseam.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

const size_t kLarge = 64u << 20; // only allocations this large are failed
const char kTitle[] = "Out of Memory";
const char kMightContinue[] =
    "The plugin could not complete the requested operation but might be able to continue. Please increase the "
    "memory allocated to your host program in Finder";
const char kCannotContinue[] =
    "The plugin is not able to continue, please increase the memory allocated to your host program in Finder";

int g_nHostHandlerCalls = 0;
void hostNewHandler()
{
    // Stands in for a handler the host installed before the plug-in; gives
    // up at once so that the allocation fails.
    ++g_nHostHandlerCalls;
    std::set_new_handler(nullptr);
}

class MemoryGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::set_new_handler(nullptr);
        zorvFailAllocations(0, 0);
        g_nHostHandlerCalls = 0;
    }
    void TearDown() override
    {
        while (g_getMemoryManagerInstances() > 0)
            g_freeMemoryCushion();
        zorvFailAllocations(0, 0);
        std::set_new_handler(nullptr);
    }
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const MacServiceCall& call : services.calls()) {
            if (call.kind == MacServiceCall::kStopAlert) {
                EXPECT_EQ(call.title, kTitle);
                texts.push_back(call.text);
            }
        }
        return texts;
    }
    // A guarded operation as the users build it.
    bool guardedAllocation(size_t nSize)
    {
        char* ptr = new (std::nothrow) char[nSize];
        if (g_checkMemoryAllocation() == 0 || ptr == nullptr) {
            delete[] ptr;
            return false;
        }
        delete[] ptr;
        return true;
    }

    CMacScriptedServices services;
    CMacServicesScope scope{services};
};

} // namespace

TEST_F(MemoryGuardTest, InstallTakesTheReserveAndArmsTheHandler)
{
    g_initialiseMemoryManager();
    EXPECT_EQ(g_getMemoryManagerInstances(), 1);
    EXPECT_EQ(g_bMemoryAllocationStatus, 1);
    ASSERT_NE(g_ptrMemoryCushion, nullptr);
    EXPECT_EQ(std::get_new_handler(), &g_memoryAllocationFailed);
    EXPECT_TRUE(alertTexts().empty());
    // Status 1: the check changes nothing.
    char* ptrCushion = g_ptrMemoryCushion;
    EXPECT_EQ(g_checkMemoryAllocation(), 1);
    EXPECT_EQ(g_ptrMemoryCushion, ptrCushion);
    EXPECT_TRUE(guardedAllocation(kLarge));
    EXPECT_TRUE(alertTexts().empty());
}

// The sequence of states through a failure the reserve rescues, the re-arm,
// a later success, and a failure that not even the retry survives.
TEST_F(MemoryGuardTest, FirstFailureIsReportedOnceAndTheGuardReArms)
{
    g_initialiseMemoryManager();

    zorvFailAllocations(1, kLarge);
    char* ptr = new (std::nothrow) char[kLarge];
    ASSERT_NE(ptr, nullptr); // the retry after the handler succeeded
    EXPECT_EQ(g_bMemoryAllocationStatus, 0);
    EXPECT_EQ(g_ptrMemoryCushion, nullptr);
    EXPECT_NE(std::get_new_handler(), &g_memoryAllocationFailed);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kMightContinue});
    delete[] ptr;

    EXPECT_EQ(g_checkMemoryAllocation(), 0);
    EXPECT_EQ(g_bMemoryAllocationStatus, 1);
    EXPECT_EQ(g_ptrMemoryCushion, nullptr); // no new reserve
    EXPECT_EQ(std::get_new_handler(), &g_memoryAllocationFailed);

    // The next guarded allocation that succeeds shows nothing.
    EXPECT_TRUE(guardedAllocation(kLarge));
    EXPECT_EQ(alertTexts().size(), 1u);

    // Two failures in a row: reported again, and the allocation fails
    // cleanly instead of throwing out of the operation.
    zorvFailAllocations(2, kLarge);
    EXPECT_FALSE(guardedAllocation(kLarge));
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{kMightContinue, kMightContinue}));
    EXPECT_EQ(g_bMemoryAllocationStatus, 1);
    EXPECT_EQ(std::get_new_handler(), &g_memoryAllocationFailed);
}

TEST_F(MemoryGuardTest, ReserveNotObtainedAtStartUp)
{
    // The reserve's allocation and its retry both fail.
    zorvFailAllocations(2, kMemoryCushionSize);
    g_initialiseMemoryManager();
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{kMightContinue, kCannotContinue}));
    EXPECT_EQ(g_bMemoryAllocationStatus, 0);
    EXPECT_EQ(g_ptrMemoryCushion, nullptr);
    EXPECT_EQ(std::get_new_handler(), nullptr); // not installed until re-armed

    // The first guarded operation finds status 0, fails and re-arms.
    EXPECT_FALSE(guardedAllocation(kLarge));
    EXPECT_EQ(g_bMemoryAllocationStatus, 1);
    EXPECT_EQ(std::get_new_handler(), &g_memoryAllocationFailed);
    EXPECT_EQ(alertTexts().size(), 2u);
}

TEST_F(MemoryGuardTest, InstancesShareOneReserveAndTheLastRestoresTheHostHandler)
{
    std::set_new_handler(hostNewHandler);
    g_initialiseMemoryManager();
    char* ptrCushion = g_ptrMemoryCushion;
    g_initialiseMemoryManager();
    EXPECT_EQ(g_getMemoryManagerInstances(), 2);
    EXPECT_EQ(g_ptrMemoryCushion, ptrCushion); // no second reserve, none leaked

    g_freeMemoryCushion();
    EXPECT_EQ(g_ptrMemoryCushion, ptrCushion); // the other instance still holds it
    EXPECT_EQ(std::get_new_handler(), &g_memoryAllocationFailed);

    g_freeMemoryCushion();
    EXPECT_EQ(g_getMemoryManagerInstances(), 0);
    EXPECT_EQ(g_ptrMemoryCushion, nullptr);
    EXPECT_EQ(std::get_new_handler(), &hostNewHandler);

    // With nothing held, a further release does nothing.
    g_freeMemoryCushion();
    EXPECT_EQ(g_getMemoryManagerInstances(), 0);
    EXPECT_EQ(std::get_new_handler(), &hostNewHandler);
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(MemoryGuardTest, AfterTheReserveIsGoneTheHostHandlerGetsItsTurn)
{
    std::set_new_handler(hostNewHandler);
    g_initialiseMemoryManager();
    zorvFailAllocations(3, kLarge);
    char* ptr = new (std::nothrow) char[kLarge];
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(g_nHostHandlerCalls, 1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kMightContinue});
    EXPECT_EQ(g_checkMemoryAllocation(), 0);
}
