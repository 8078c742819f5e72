/*
 * Ends a tool with one stderr line naming it, exit 1 for failed work and 2 for an unusable command
 * line. runTool records the tool's name and what it loads, installs a new-handler that notes
 * exhausted memory, and turns a bad_alloc escaping run into a message naming what was being
 * loaded.
 */
#include "toolfailure.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <new>

namespace toolfailure {
namespace {

const char* g_strTool = "tool";
std::string g_strWorkingOn;
std::atomic<bool> g_bMemoryRanOut{false};

// Notes the failure and steps aside, so the allocation fails as it would
// have (nothrow new returns null, new throws).
void noteMemoryRanOut()
{
    g_bMemoryRanOut.store(true);
    // Without the handler, operator new stops retrying and fails at once instead of calling it
    // again forever.
    std::set_new_handler(nullptr);
}

} // namespace

bool memoryRanOut()
{
    return g_bMemoryRanOut.load();
}

void fail(const std::string& strMessage)
{
    std::fprintf(stderr, "%s: error: %s\n", g_strTool, strMessage.c_str());
    std::exit(1);
}

void usageError(const std::string& strMessage)
{
    std::fprintf(stderr, "%s: error: %s; see %s --help\n", g_strTool, strMessage.c_str(), g_strTool);
    std::exit(2);
}

void setWorkingOn(const std::string& strWhat)
{
    g_strWorkingOn = strWhat;
}

int runTool(const char* strTool, const std::string& strWorkingOn, int (*run)(int, char**), int argc, char** argv)
{
    g_strTool = strTool;
    g_strWorkingOn = strWorkingOn;
    std::set_new_handler(noteMemoryRanOut);
    try
    {
        return run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // fail exits, so no return follows.
        fail("not enough memory to load " + g_strWorkingOn);
    }
}

} // namespace toolfailure
