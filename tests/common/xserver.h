// An Xvfb of our own for the tests that open real X11 windows, so a test
// never touches a user's desktop and never depends on one. Xvfb picks a
// free display itself and tells us which (-displayfd), so tests running
// side by side never share one. Shared by every test that needs a server.
//
// On a loaded machine a fresh server is not always usable at once, and the
// probe connection closing used to make the server reset under the next
// client's feet. So the server runs with -noreset, the probe connection is
// retried briefly and then kept open for the server's whole life, and a
// server that never answers is replaced by a fresh one a few times.
//
// Include it after other headers: Xlib's macros (None, Bool, Status) clash.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>

class XServer
{
public:
    XServer()
    {
        if (access(kXvfb, X_OK) != 0)
            return;
        m_installed = true;
        for (int attempt = 0; attempt < kStarts && dpy == nullptr; ++attempt)
            start();
    }
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False only when Xvfb is not installed: the one reason to skip.
    bool installed() const { return m_installed; }

    std::string name;           // ":N"; empty: no server
    Display* dpy = nullptr;     // open for the server's life; null: no server

private:
    static constexpr const char* kXvfb = "/usr/bin/Xvfb";
    static constexpr int kStarts = 3;
    // Up to 40 x 50 ms = 2 s for a started server to take a connection.
    static constexpr int kProbes = 40;
    static constexpr int kProbeGapMs = 50;
    static constexpr int kNumberWaitMs = 10000;

    void start()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            // Quiet, and gone with this process whatever way it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            fcntl(fds[1], F_SETFD, 0);     // only the write end crosses exec
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
        {
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, kNumberWaitMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        if (!number.empty())
        {
            const std::string display = ":" + number;
            for (int i = 0; i < kProbes && dpy == nullptr && alive(); ++i)
            {
                dpy = XOpenDisplay(display.c_str());
                if (dpy == nullptr)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kProbeGapMs));
            }
            if (dpy != nullptr)
                name = display;
        }
        if (dpy == nullptr)
            stop();
    }

    // A server that died is reaped here, so stop() never signals its pid.
    bool alive()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = -1;
        return m_pid > 0;
    }

    void stop()
    {
        if (dpy != nullptr)
            XCloseDisplay(dpy);
        dpy = nullptr;
        name.clear();
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    bool m_installed = false;
    pid_t m_pid = -1;
};
