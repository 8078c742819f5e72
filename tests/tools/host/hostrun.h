// Runs the zorvhost binary in a child process, as a user would from a shell,
// with its standard output and error captured through files in a folder.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// prepareChild runs in the child before the host starts (environment changes).
inline RunResult runHost(const std::string& host, const std::vector<std::string>& args, const std::string& folder,
                         const std::function<void()>& prepareChild = {})
{
    RunResult r;
    const std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0)
    {
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        if (prepareChild)
            prepareChild();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(host.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(host.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}
