// How a single-purpose tool (qj717bank, zf838kit) ends when it cannot go on:
// one line on stderr that names the tool, exit 1 when the work fails, 2 when
// the command line cannot be used, and a message that says what was being
// loaded when memory runs out.
#pragma once

#include <string>

namespace toolfailure {

// An error once the work has begun: one line, exit 1.
[[noreturn]] void fail(const std::string& strMessage);

// A command line that cannot be used: one line, the usage's whereabouts, exit 2.
[[noreturn]] void usageError(const std::string& strMessage);

// What the tool is reading or loading, for the message when memory runs out.
void setWorkingOn(const std::string& strWhat);

// True once an allocation has failed: instrument code reports that only as
// a load that did not work, and the tool then says what really happened.
bool memoryRanOut();

// The tool's main: run(argc, argv) as strTool, working on strWorkingOn until
// it says otherwise. The tools write their output last, so when memory runs
// out nothing has been written.
int runTool(const char* strTool, const std::string& strWorkingOn, int (*run)(int, char**), int argc, char** argv);

} // namespace toolfailure
