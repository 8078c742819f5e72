#include "macos/macservices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

std::atomic<IMacServices*> g_ptrInstalled{nullptr};

// Dialogs and alerts that had a display to appear on but no program to show them.
std::atomic<uint32_t> g_nUnshownDialogs{0};

const char kMissingProgramLine[] =
    "no dialog program found; install zenity (or kdialog or yad), e.g. sudo apt install zenity";
const char kMissingProgramText[] =
    "No dialog could be shown\n"
    "File dialogs and alerts need zenity, kdialog or yad:\n"
    "none was found, or the one found failed.\n"
    "Install one, e.g.: sudo apt install zenity\n"
    "(Click to close.)";

// What the editor's notice says about the last dialog that could not be
// asked; empty until one could not (the notice then says what to install).
std::mutex g_unshownNoticeMutex;
std::string g_strUnshownNotice;

// A dialog that could not be asked: a line on stderr that says why, and the
// count the editor's window watches, so its notice says why too (strNotice,
// the notice's lines).
void reportUnshown(const std::string& strTitle, const std::string& strWhy, const std::string& strNotice)
{
    std::fprintf(stderr, "[dialog] \"%s\" cannot be shown: %s\n", strTitle.c_str(), strWhy.c_str());
    std::fflush(stderr);
    {
        std::lock_guard<std::mutex> lock(g_unshownNoticeMutex);
        g_strUnshownNotice = strNotice;
    }
    g_nUnshownDialogs.fetch_add(1);
}

// Nobody to ask: dialogs cancel, alerts were already written to stderr.
class CMacNoServices : public IMacServices
{
public:
    void stopAlert(const char*, const char*) override {}
    int resourceAlert(int, const std::string&, const std::string&, const std::vector<std::string>&) override
    {
        return kMacAlertCancelButton;
    }
    MacOpenReply chooseFile(const MacOpenDialogOptions&) override { return MacOpenReply(); }
    MacSaveReply putFile(const MacSaveDialogOptions&) override { return MacSaveReply(); }
};

// Looks along PATH without allocating (the choice is made on every alert).
bool findOnPath(const char* strProgram)
{
    const char* strPath = std::getenv("PATH");
    if (!strPath)
        return false;
    const size_t nProgram = std::strlen(strProgram);
    char candidate[4096];
    const char* p = strPath;
    for (;;)
    {
        const char* strEnd = std::strchr(p, ':');
        const size_t nDir = strEnd ? size_t(strEnd - p) : std::strlen(p);
        // An empty entry means the current folder.
        const char* strDir = nDir ? p : ".";
        const size_t nDirUsed = nDir ? nDir : 1;
        if (nDirUsed + 1 + nProgram < sizeof(candidate))
        {
            std::memcpy(candidate, strDir, nDirUsed);
            candidate[nDirUsed] = '/';
            std::memcpy(candidate + nDirUsed + 1, strProgram, nProgram + 1);
            if (::access(candidate, X_OK) == 0)
                return true;
        }
        if (!strEnd)
            return false;
        p = strEnd + 1;
    }
}

// The dialog programs a desktop may offer, in the order they are tried.
enum class DialogProgram { kZenity, kKdialog, kYad, kNone };
const char* const kDialogProgramNames[] = {"zenity", "kdialog", "yad"};

DialogProgram findDialogProgram()
{
    for (int i = 0; i < 3; ++i)
        if (findOnPath(kDialogProgramNames[i]))
            return static_cast<DialogProgram>(i);
    return DialogProgram::kNone;
}

// Someone could be asked: a display, and no request to stay headless.
bool environmentHasDisplay()
{
    if (std::getenv("ZORV_HEADLESS"))
        return false;
    const char* strDisplay = std::getenv("DISPLAY");
    return strDisplay && *strDisplay;
}

// The most of a dialog program's stderr that is kept: enough for the line
// that says why it failed; the rest is read and dropped.
const size_t kMaxProgramErrors = 4096;

// Runs a program with the given arguments, collects its standard output and
// the start of its stderr, and returns its exit status (-1 when it could not
// be run or did not exit).
int runProgram(const std::vector<std::string>& args, std::string* ptrOutput, std::string& strErrors)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (ptrOutput && ::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(err, O_CLOEXEC) != 0)
    {
        if (ptrOutput)
        {
            ::close(out[0]);
            ::close(out[1]);
        }
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (ptrOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (ptrOutput)
        ::close(out[1]);
    ::close(err[1]);
    if (nSpawn != 0)
    {
        if (ptrOutput)
            ::close(out[0]);
        ::close(err[0]);
        return -1;
    }
    // Both pipes are drained together: a program that fills one while we
    // wait on the other would never end. Once the program has ended, what it
    // wrote is in the pipes: a process it started that still holds them (a
    // helper launched in the background, inheriting stderr) is not waited
    // for, and what it goes on writing is not read past a bound.
    pollfd fds[2] = {{err[0], POLLIN, 0}, {ptrOutput ? out[0] : -1, POLLIN, 0}};
    int nOpen = ptrOutput ? 2 : 1;
    char buffer[4096];
    int nStatus = 0;
    bool bEnded = false;
    bool bWaitFailed = false;
    int nReadsLeft = 256;
    while (nOpen > 0 && nReadsLeft > 0)
    {
        if (!bEnded)
        {
            const pid_t nDone = ::waitpid(pid, &nStatus, WNOHANG);
            if (nDone == pid || (nDone < 0 && errno != EINTR))
            {
                bEnded = true;
                bWaitFailed = nDone < 0;
            }
        }
        const int nReady = ::poll(fds, 2, bEnded ? 0 : 50);
        if (nReady < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (nReady == 0)
        {
            if (bEnded)
                break;
            continue;
        }
        if (bEnded)
            --nReadsLeft;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --nOpen;
                continue;
            }
            if (i == 1)
                ptrOutput->append(buffer, static_cast<size_t>(n));
            else if (strErrors.size() < kMaxProgramErrors)
                strErrors.append(buffer, std::min(static_cast<size_t>(n), kMaxProgramErrors - strErrors.size()));
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (bWaitFailed)
        return -1;
    if (!bEnded)
        while (::waitpid(pid, &nStatus, 0) < 0)
            if (errno != EINTR)
                return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// What a dialog program said on stderr about failing to reach the display,
// or nothing. zenity exits 1 both for Cancel and when it cannot open the
// display (GTK's "cannot open display: :0"; Qt's kdialog says "could not
// connect to display"); only the failure names the display. Other lines come
// on good runs too (dconf and theme warnings where no session bus runs,
// "GtkDialog mapped without a transient parent") and say nothing about the
// answer. The line found is made printable and bounded.
std::string programFailureText(const std::string& strErrors)
{
    size_t at = 0;
    while (at < strErrors.size())
    {
        size_t end = strErrors.find('\n', at);
        if (end == std::string::npos)
            end = strErrors.size();
        std::string line = strErrors.substr(at, end - at);
        at = end + 1;
        std::string lower = line;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (lower.find("display") == std::string::npos)
            continue;
        std::string text;
        for (char c : line)
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && text.size() < 200)
                text += c;
        const size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos)
            return text.substr(first);
    }
    return std::string();
}

void echo(const char* strKind, const std::string& strTitle, MacDialogOutcome outcome, const std::string& strPath)
{
    const char* strAnswer = outcome == MacDialogOutcome::kCancel   ? "cancel"
                            : outcome == MacDialogOutcome::kNoItem ? "no-item"
                                                                   : strPath.c_str();
    std::fprintf(stderr, "[dialog] %s \"%s\": %s\n", strKind, strTitle.c_str(), strAnswer);
    std::fflush(stderr);
}

std::string withoutTrailingNewlines(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// A glob that matches an extension in any case: "wav" becomes "*.[wW][aA][vV]".
std::string caseFreeGlob(const std::string& strExtension)
{
    std::string glob = "*.";
    for (char c : strExtension)
    {
        const bool bLower = c >= 'a' && c <= 'z';
        const bool bUpper = c >= 'A' && c <= 'Z';
        if (bLower || bUpper)
        {
            const char lower = bUpper ? static_cast<char>(c - 'A' + 'a') : c;
            const char upper = bLower ? static_cast<char>(c - 'a' + 'A') : c;
            glob += '[';
            glob += lower;
            glob += upper;
            glob += ']';
        }
        else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '|' || c == ' ')
            glob += '?';
        else
            glob += c;
    }
    return glob;
}

void splitTarget(const std::string& strPath, std::string& strFolder, std::string& strName)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos)
    {
        strFolder = ".";
        strName = strPath;
    }
    else
    {
        strFolder = nSlash == 0 ? "/" : strPath.substr(0, nSlash);
        strName = strPath.substr(nSlash + 1);
    }
}

// A dialog's title: its window title, else its message.
template <class TOptions>
std::string dialogTitle(const TOptions& options)
{
    return options.windowTitle.empty() ? options.message : options.windowTitle;
}

// A dialog answered with a path: the file to open, or the folder and name to save as.
void answerOpen(MacOpenReply& reply, const std::string& strPath)
{
    reply.outcome = MacDialogOutcome::kFile;
    reply.file = macFileSpecFromPath(strPath);
}

void answerSave(MacSaveReply& reply, const std::string& strPath)
{
    std::string strFolder;
    splitTarget(strPath, strFolder, reply.fileName);
    reply.folder = macFileSpecFromPath(strFolder);
    reply.outcome = MacDialogOutcome::kFile;
}

// The reply to a dialog answered with a path, or with nothing chosen (an
// empty path, or a scripted "no-item").
template <class TReply>
TReply replyForPath(bool bNoItem, const std::string& strPath, void (*answerPath)(TReply&, const std::string&))
{
    TReply reply;
    if (bNoItem)
        reply.outcome = MacDialogOutcome::kNoItem;
    else
        answerPath(reply, strPath);
    return reply;
}

// Whether a dialog program's exit status is one of its answers (a button,
// cancel, closed, timed out) rather than a failure: it could not run, was
// killed, or stopped with an error (zenity and yad exit 255 when GTK cannot
// open the display, for one). A failed program is reported as a missing
// one would be, never taken for the user's Cancel. yad's buttons exit with
// their own numbers, up to nYadButtons.
bool isProgramAnswer(int nProgram, int nStatus, int nYadButtons)
{
    if (nStatus < 0)
        return false;
    switch (nProgram)
    {
    case 0: return nStatus == 0 || nStatus == 1 || nStatus == 5;                  // zenity: OK, cancel, timeout
    case 1: return nStatus >= 0 && nStatus <= 2;                                  // kdialog: yes, no, cancel
    default: return (nStatus >= 0 && nStatus <= nYadButtons) || nStatus == 70 || nStatus == 252;   // yad
    }
}

std::string failedProgramLine(const char* strProgram, int nStatus, const std::string& strSaid = std::string())
{
    const std::string why = nStatus < 0 ? "could not be run or was stopped"
                            : strSaid.empty()
                                ? "failed (exit " + std::to_string(nStatus) + ")"
                                : "failed (exit " + std::to_string(nStatus) + ", saying \"" + strSaid + "\")";
    return std::string(strProgram) + " " + why + "; install a working zenity (or kdialog or yad), e.g. sudo apt "
                                                 "install zenity";
}

// The editor's notice for a dialog program that was found but failed: the
// program and why, in lines short enough for the smallest editor. Installing
// zenity would not help a zenity that cannot reach the display.
std::string failedProgramNotice(const char* strProgram, int nStatus, const std::string& strSaid)
{
    std::string notice = "No dialog could be shown\n";
    if (!strSaid.empty())
    {
        // The clause that names the display, without the toolkit's prefixes
        // ("(zenity:1): Gtk-WARNING **: 12:00:00.000: cannot open display:
        // :0"), bounded for the window; the whole line is on stderr.
        std::string lower = strSaid;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const size_t nDisplay = lower.find("display");
        const size_t nColon = nDisplay == std::string::npos ? std::string::npos : lower.rfind(": ", nDisplay);
        std::string said = nColon == std::string::npos ? strSaid : strSaid.substr(nColon + 2);
        const size_t kShown = 44;
        if (said.size() > kShown)
            said = said.substr(0, kShown) + "...";
        notice += std::string(strProgram) + " could not open the display\n(it said \"" + said +
                  "\").\nCheck DISPLAY and that you may use the display.\n";
    }
    else
    {
        notice += std::string(strProgram) +
                  (nStatus < 0 ? " could not be run or was stopped.\n"
                               : " failed (exit " + std::to_string(nStatus) + ").\n") +
                  "Install a working dialog program, e.g.:\nsudo apt install zenity (or kdialog or yad)\n";
    }
    return notice + "(Click to close.)";
}

// Runs a dialog program and tells a failure from an answer: a status that
// is none of its answers, or one that is (zenity's 1) while the program
// says on stderr why it failed. A failure is reported (stderr and the
// editor's notice) and false returned; nStatus holds the status either way.
bool runDialogProgram(int nProgram, const char* strProgram, const std::vector<std::string>& args,
                      const std::string& strTitle, int nYadButtons, std::string* ptrOutput, int& nStatus)
{
    std::string errors;
    nStatus = runProgram(args, ptrOutput, errors);
    if (!isProgramAnswer(nProgram, nStatus, nYadButtons))
    {
        const std::string said = programFailureText(errors);
        reportUnshown(strTitle, failedProgramLine(strProgram, nStatus, said),
                      failedProgramNotice(strProgram, nStatus, said));
        return false;
    }
    // yad's buttons exit with their own numbers: only its close and Escape
    // codes can be a failure's too.
    if (nStatus != 0 && !(nProgram == 2 && nStatus <= nYadButtons))
    {
        const std::string said = programFailureText(errors);
        if (!said.empty())
        {
            reportUnshown(strTitle, failedProgramLine(strProgram, nStatus, said),
                          failedProgramNotice(strProgram, nStatus, said));
            return false;
        }
    }
    return true;
}

// The outcome of a file selection: chosen (the path, empty when nothing was
// chosen), cancelled or closed, or the program failed.
enum class Selection { kChosen, kCancelled, kFailed };

Selection runFileSelection(int nProgram, const char* strProgram, const std::vector<std::string>& args,
                           const std::string& strTitle, std::string& strPath)
{
    std::string output;
    int nStatus = 0;
    if (!runDialogProgram(nProgram, strProgram, args, strTitle, 1, &output, nStatus))
        return Selection::kFailed;
    if (nStatus != 0)
        return Selection::kCancelled;
    strPath = withoutTrailingNewlines(output);
    return Selection::kChosen;
}

// The record of a scripted dialog: what its options asked and what was answered.
template <class TOptions>
MacServiceCall dialogCall(MacServiceCall::Kind kind, const TOptions& options, const std::string& strPath,
                          MacDialogOutcome outcome)
{
    MacServiceCall call;
    call.kind = kind;
    call.title = options.windowTitle;
    call.text = options.message;
    call.clientName = options.clientName;
    call.preferenceKey = options.preferenceKey;
    call.path = strPath;
    call.result = static_cast<int>(outcome);
    return call;
}

// The filter of an open dialog in each program's form. zenity and yad take
// GTK patterns, which are case-sensitive; kdialog matches ignoring case and
// shows its patterns to the user, so they stay plain.
std::string fileFilter(DialogProgram program, const MacObjectFilter& filter)
{
    const std::string description = filter.description.empty() ? "Files" : filter.description;
    std::string patterns;
    for (const std::string& ext : filter.extensions)
    {
        if (!patterns.empty())
            patterns += ' ';
        patterns += program == DialogProgram::kKdialog ? "*." + ext : caseFreeGlob(ext);
    }
    if (program == DialogProgram::kKdialog)
        return description + " (" + patterns + ")";
    return "--file-filter=" + description + " | " + patterns;
}

// yad reads '!' in a button's label as the start of its icon, and the last
// ':' as the start of its exit code.
std::string yadButton(const std::string& strLabel, int nCode)
{
    std::string label = strLabel;
    for (char& c : label)
        if (c == '!' || c == ':')
            c = ' ';
    return "--button=" + label + ":" + std::to_string(nCode);
}

// Asks through a dialog program. Dialogs and the resource alert wait for the
// answer; a stop alert is shown detached, because it may be raised on any
// thread (the memory guard raises it from inside the allocator).
class CMacDesktopServices : public IMacServices
{
public:
    explicit CMacDesktopServices(DialogProgram program) : m_program(program) {}

    void stopAlert(const char* strTitle, const char* strText) override
    {
        // The shell starts the program in the background and exits at once,
        // so it is never left as our zombie. Texts travel as arguments, never
        // through the shell's parser. No file actions: they would allocate.
        static const char kZenity[] = "zenity --error --no-markup --title=\"$1\" --text=\"$2\" >/dev/null 2>&1 &";
        static const char kKdialog[] = "kdialog --title=\"$1\" --error=\"$2\" >/dev/null 2>&1 &";
        static const char kYad[] = "yad --title=\"$1\" --text=\"$2\" --no-markup --image=dialog-error "
                                   "--button=OK:0 >/dev/null 2>&1 &";
        const char* strScript = m_program == DialogProgram::kKdialog ? kKdialog
                                : m_program == DialogProgram::kYad   ? kYad
                                                                     : kZenity;
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(strScript),
                        const_cast<char*>("sh"), const_cast<char*>(strTitle), const_cast<char*>(strText), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
            return;
        int nStatus = 0;
        while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR)
        {
        }
    }

    int resourceAlert(int, const std::string& strTitle, const std::string& strText,
                      const std::vector<std::string>& buttons) override
    {
        switch (m_program)
        {
        case DialogProgram::kKdialog: return kdialogAlert(strTitle, strText, buttons);
        case DialogProgram::kYad: return yadAlert(strTitle, strText, buttons);
        default: return zenityAlert(strTitle, strText, buttons);
        }
    }

    MacOpenReply chooseFile(const MacOpenDialogOptions& options) override
    {
        // kdialog's are positional: the folder to start in, then the filter.
        std::vector<std::string> args =
            m_program == DialogProgram::kKdialog
                ? std::vector<std::string>{"kdialog", "--title=" + dialogTitle(options), "--getopenfilename", "."}
                : std::vector<std::string>{name(), m_program == DialogProgram::kYad ? "--file" : "--file-selection",
                                           "--title=" + dialogTitle(options)};
        if (!options.filter.extensions.empty())
            args.push_back(fileFilter(m_program, options.filter));
        std::string strPath;
        if (runFileSelection(static_cast<int>(m_program), name().c_str(), args, dialogTitle(options), strPath) !=
            Selection::kChosen)
            return MacOpenReply();
        return replyForPath(strPath.empty(), strPath, answerOpen);
    }

    MacSaveReply putFile(const MacSaveDialogOptions& options) override
    {
        std::vector<std::string> args;
        if (m_program == DialogProgram::kKdialog)
            args = {"kdialog", "--title=" + dialogTitle(options), "--getsavefilename",
                    options.defaultName.empty() ? std::string(".") : options.defaultName};
        else
        {
            args = {name(), m_program == DialogProgram::kYad ? "--file" : "--file-selection", "--save",
                    "--confirm-overwrite", "--title=" + dialogTitle(options)};
            if (!options.defaultName.empty())
                args.push_back("--filename=" + options.defaultName);
        }
        std::string strPath;
        if (runFileSelection(static_cast<int>(m_program), name().c_str(), args, dialogTitle(options), strPath) !=
            Selection::kChosen)
            return MacSaveReply();
        return replyForPath(strPath.empty(), strPath, answerSave);
    }

private:
    std::string name() const { return kDialogProgramNames[static_cast<int>(m_program)]; }

    // OK is button 1, an extra button 2 (zenity prints its label), cancel 3.
    static int zenityAlert(const std::string& strTitle, const std::string& strText,
                           const std::vector<std::string>& buttons)
    {
        std::vector<std::string> args = {"zenity", "--question", "--no-markup", "--title=" + strTitle,
                                         "--text=" + strText};
        if (buttons.size() > 0)
            args.push_back("--ok-label=" + buttons[0]);
        if (buttons.size() > 2)
            args.push_back("--cancel-label=" + buttons[2]);
        if (buttons.size() > 1)
            args.push_back("--extra-button=" + buttons[1]);
        std::string output;
        int nStatus = 0;
        if (!runDialogProgram(0, "zenity", args, strTitle, 0, &output, nStatus))
            return kMacAlertCancelButton;
        if (nStatus == 0)
            return 1;
        if (buttons.size() > 1 && withoutTrailingNewlines(output) == buttons[1])
            return 2;
        return kMacAlertCancelButton;
    }

    // Yes is button 1, no button 2 (exit 1), cancel 3 (exit 2).
    static int kdialogAlert(const std::string& strTitle, const std::string& strText,
                            const std::vector<std::string>& buttons)
    {
        const bool bThree = buttons.size() > 1;
        std::vector<std::string> args = {"kdialog", "--title=" + strTitle,
                                         (bThree ? "--yesnocancel=" : "--yesno=") + strText};
        if (buttons.size() > 0)
            args.push_back("--yes-label=" + buttons[0]);
        if (buttons.size() > 1)
            args.push_back("--no-label=" + buttons[1]);
        if (buttons.size() > 2)
            args.push_back("--cancel-label=" + buttons[2]);
        int nStatus = 0;
        if (!runDialogProgram(1, "kdialog", args, strTitle, 0, nullptr, nStatus))
            return kMacAlertCancelButton;
        if (nStatus == 0)
            return 1;
        if (bThree && nStatus == 1)
            return 2;
        return kMacAlertCancelButton;
    }

    // Each button exits with its own number; Escape or closing the window 252.
    static int yadAlert(const std::string& strTitle, const std::string& strText,
                        const std::vector<std::string>& buttons)
    {
        std::vector<std::string> args = {"yad", "--title=" + strTitle, "--text=" + strText, "--no-markup",
                                         "--image=dialog-question"};
        const int nButtons = buttons.empty() ? 1 : static_cast<int>(std::min<size_t>(buttons.size(), 3));
        for (int i = 0; i < nButtons; ++i)
            args.push_back(yadButton(buttons.empty() ? std::string("OK") : buttons[(size_t)i], i + 1));
        int nStatus = 0;
        if (!runDialogProgram(2, "yad", args, strTitle, nButtons, nullptr, nStatus))
            return kMacAlertCancelButton;
        return nStatus >= 1 && nStatus <= nButtons ? nStatus : kMacAlertCancelButton;
    }

    DialogProgram m_program;
};

// A display but no dialog program: nothing can be asked, so every dialog
// cancels, and the user learns why from a line on stderr and from the
// editor's window, which watches macUnshownDialogCount.
class CMacNoProgramServices : public IMacServices
{
public:
    void stopAlert(const char*, const char*) override
    {
        // The alert itself is already on stderr; only the count moves here,
        // as this may run on any thread inside a failing allocation.
        g_nUnshownDialogs.fetch_add(1);
    }
    int resourceAlert(int, const std::string& strTitle, const std::string&, const std::vector<std::string>&) override
    {
        unshown(strTitle);
        return kMacAlertCancelButton;
    }
    MacOpenReply chooseFile(const MacOpenDialogOptions& options) override
    {
        unshown(dialogTitle(options));
        return MacOpenReply();
    }
    MacSaveReply putFile(const MacSaveDialogOptions& options) override
    {
        unshown(dialogTitle(options));
        return MacSaveReply();
    }

private:
    static void unshown(const std::string& strTitle)
    {
        reportUnshown(strTitle, kMissingProgramLine, kMissingProgramText);
    }
};

CMacNoServices g_noServices;
CMacDesktopServices g_desktopServices[] = {CMacDesktopServices(DialogProgram::kZenity),
                                           CMacDesktopServices(DialogProgram::kKdialog),
                                           CMacDesktopServices(DialogProgram::kYad)};
CMacNoProgramServices g_noProgramServices;

// The answers of ZORV_DIALOG_ANSWERS, read the first time the variable is
// seen; null while it is not set. The provider lives for the whole process:
// plug-in code may still ask while the process shuts down.
std::atomic<CMacScriptedServices*> g_ptrEnvironmentScript{nullptr};
std::mutex g_environmentScriptMutex;

IMacServices* environmentScript()
{
    const char* strAnswers = std::getenv("ZORV_DIALOG_ANSWERS");
    if (!strAnswers)
        return nullptr;
    if (CMacScriptedServices* ptr = g_ptrEnvironmentScript.load())
        return ptr;
    std::lock_guard<std::mutex> lock(g_environmentScriptMutex);
    if (!g_ptrEnvironmentScript.load())
    {
        static CMacScriptedServices s_script;
        s_script.pushAnswerLines(strAnswers);
        s_script.setEchoToStderr(true);
        g_ptrEnvironmentScript.store(&s_script);
    }
    return g_ptrEnvironmentScript.load();
}

// The provider the environment selects when no script answers.
IMacServices& environmentProvider()
{
    if (!environmentHasDisplay())
        return g_noServices;
    const DialogProgram program = findDialogProgram();
    if (program == DialogProgram::kNone)
        return g_noProgramServices;
    return g_desktopServices[static_cast<int>(program)];
}

} // namespace

IMacServices& macServices()
{
    if (IMacServices* ptr = g_ptrInstalled.load())
        return *ptr;
    if (IMacServices* ptr = environmentScript())
        return *ptr;
    return environmentProvider();
}

void macSetServices(IMacServices* ptrServices)
{
    g_ptrInstalled.store(ptrServices);
}

IMacServices* macInstalledServices()
{
    return g_ptrInstalled.load();
}

const char* macEnvironmentProviderName()
{
    if (environmentScript())
        return "script";
    IMacServices& provider = environmentProvider();
    if (&provider == &g_noServices)
        return "none";
    return &provider == &g_noProgramServices ? "no-program" : "desktop";
}

const char* macDesktopDialogProgram()
{
    const DialogProgram program = findDialogProgram();
    return program == DialogProgram::kNone ? nullptr : kDialogProgramNames[static_cast<int>(program)];
}

uint32_t macUnshownDialogCount()
{
    return g_nUnshownDialogs.load();
}

const char* macMissingDialogProgramText()
{
    return kMissingProgramText;
}

std::string macUnshownDialogText()
{
    std::lock_guard<std::mutex> lock(g_unshownNoticeMutex);
    return g_strUnshownNotice.empty() ? std::string(kMissingProgramText) : g_strUnshownNotice;
}

// ---------------------------------------------------------------------------

void CMacScriptedServices::pushAnswer(const MacScriptAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void CMacScriptedServices::pushCancel()
{
    pushAnswer({MacScriptAnswer::kCancel, std::string()});
}

void CMacScriptedServices::pushNoItem()
{
    pushAnswer({MacScriptAnswer::kNoItem, std::string()});
}

void CMacScriptedServices::pushPath(const std::string& strPath)
{
    pushAnswer({MacScriptAnswer::kPath, strPath});
}

void CMacScriptedServices::pushAlertButton(int nButton)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alertButtons.push_back(nButton);
}

bool CMacScriptedServices::pushAnswerText(const std::string& strAnswer)
{
    if (strAnswer.empty())
        return false;
    if (strAnswer == "cancel")
        pushCancel();
    else if (strAnswer == "no-item")
        pushNoItem();
    else if (strAnswer.compare(0, 7, "button:") == 0)
    {
        const std::string strNumber = strAnswer.substr(7);
        if (strNumber.empty() || strNumber.size() > 9)
            return false;
        for (char c : strNumber)
            if (c < '0' || c > '9')
                return false;
        pushAlertButton(std::atoi(strNumber.c_str()));
    }
    else
        pushPath(strAnswer);
    return true;
}

int CMacScriptedServices::pushAnswerLines(const std::string& strLines)
{
    int nQueued = 0;
    size_t nStart = 0;
    while (nStart <= strLines.size())
    {
        size_t nEnd = strLines.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strLines.size();
        std::string strLine = strLines.substr(nStart, nEnd - nStart);
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        if (pushAnswerText(strLine))
            ++nQueued;
        nStart = nEnd + 1;
    }
    return nQueued;
}

std::vector<MacServiceCall> CMacScriptedServices::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

size_t CMacScriptedServices::pendingAnswers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers.size() + m_alertButtons.size();
}

void CMacScriptedServices::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

MacScriptAnswer CMacScriptedServices::popAnswer()
{
    if (m_answers.empty())
        return MacScriptAnswer();
    MacScriptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void CMacScriptedServices::stopAlert(const char* strTitle, const char* strText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    MacServiceCall call;
    call.kind = MacServiceCall::kStopAlert;
    call.title = strTitle ? strTitle : "";
    call.text = strText ? strText : "";
    m_calls.push_back(call);
}

int CMacScriptedServices::resourceAlert(int nAlertId, const std::string& strTitle, const std::string& strText,
                                        const std::vector<std::string>&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int nButton = kMacAlertCancelButton;
    if (!m_alertButtons.empty())
    {
        nButton = m_alertButtons.front();
        m_alertButtons.pop_front();
    }
    if (m_bEcho)
    {
        std::fprintf(stderr, "[alert %d] answered button %d\n", nAlertId, nButton);
        std::fflush(stderr);
    }
    MacServiceCall call;
    call.kind = MacServiceCall::kResourceAlert;
    call.alertId = nAlertId;
    call.title = strTitle;
    call.text = strText;
    call.result = nButton;
    m_calls.push_back(call);
    return nButton;
}

MacOpenReply CMacScriptedServices::chooseFile(const MacOpenDialogOptions& options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const MacScriptAnswer answer = popAnswer();
    const MacOpenReply reply = answer.kind == MacScriptAnswer::kCancel
                               ? MacOpenReply()
                               : replyForPath(answer.kind == MacScriptAnswer::kNoItem, answer.path, answerOpen);
    MacServiceCall call = dialogCall(MacServiceCall::kOpenDialog, options, answer.path, reply.outcome);
    call.filterExtensions = options.filter.extensions;
    m_calls.push_back(call);
    if (m_bEcho)
        echo("open", options.windowTitle, reply.outcome, answer.path);
    return reply;
}

MacSaveReply CMacScriptedServices::putFile(const MacSaveDialogOptions& options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const MacScriptAnswer answer = popAnswer();
    const MacSaveReply reply = answer.kind == MacScriptAnswer::kCancel
                               ? MacSaveReply()
                               : replyForPath(answer.kind == MacScriptAnswer::kNoItem, answer.path, answerSave);
    MacServiceCall call = dialogCall(MacServiceCall::kSaveDialog, options, answer.path, reply.outcome);
    call.defaultName = options.defaultName;
    call.fileType = options.fileType;
    call.creator = options.creator;
    m_calls.push_back(call);
    if (m_bEcho)
        echo("save", options.windowTitle, reply.outcome, answer.path);
    return reply;
}

void CMacScriptedServices::fileWritten(const std::string& strPath, uint32_t nFileType, uint32_t nCreator,
                                       int16_t nScript, int nResult)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    MacServiceCall call;
    call.kind = MacServiceCall::kFileWrite;
    call.path = strPath;
    call.fileType = nFileType;
    call.creator = nCreator;
    call.script = nScript;
    call.result = nResult;
    m_calls.push_back(call);
}

// ---------------------------------------------------------------------------

CMacServicesScope::CMacServicesScope(IMacServices& services) : m_ptrPrevious(macInstalledServices())
{
    macSetServices(&services);
}

CMacServicesScope::~CMacServicesScope()
{
    macSetServices(m_ptrPrevious);
}
