#include "tools/host/editorsession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "gui/editorscriptlines.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace zorvhost
{

namespace
{

const char* const kScriptVariable = "ZORV_EDITOR_SCRIPT";
const char* const kPngVariable = "ZORV_EDITOR_PNG";

// The largest editor we believe: hosts show nothing wider than a few screens.
constexpr int32_t kMaxEditorSide = 16384;

// An environment variable set for a while and put back as it was.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
        {
            m_had = true;
            m_old = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// A private folder for the session's script and picture, removed with
// everything in it. The script names the picture on a line of its own, so the
// folder's path must read as one word without a comment: TMPDIR only when it
// has no blanks and no '#'.
class TempFolder
{
public:
    TempFolder()
    {
        std::string base = "/tmp";
        if (const char* t = std::getenv("TMPDIR"))
            if (*t != '\0' && std::strpbrk(t, " \t\r\n#") == nullptr)
                base = t;
        std::string pattern = base + "/zorvhost-editor-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
            m_path = name.data();
    }
    ~TempFolder()
    {
        for (const std::string& f : m_files)
            unlink(f.c_str());
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    std::string file(const std::string& name)
    {
        m_files.push_back(m_path + "/" + name);
        return m_files.back();
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// While the editor runs, the plug-in's stderr goes through a pipe: the view
// layer's own messages ("zorv: ...") are held back, since one of them may
// become our one-line error; everything else is passed on as it comes.
class StderrRelay
{
public:
    StderrRelay()
    {
        std::fflush(stderr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_saved = dup(STDERR_FILENO);
        m_forward = dup(STDERR_FILENO);
        if (m_saved < 0 || m_forward < 0 || dup2(fds[1], STDERR_FILENO) < 0)
        {
            close(fds[0]);
            close(fds[1]);
            if (m_saved >= 0)
                close(m_saved);
            if (m_forward >= 0)
                close(m_forward);
            m_saved = m_forward = -1;
            return;
        }
        close(fds[1]);
        m_read = fds[0];
        m_thread = std::thread([this] { pump(); });
    }
    ~StderrRelay() { stop(); }
    StderrRelay(const StderrRelay&) = delete;
    StderrRelay& operator=(const StderrRelay&) = delete;

    // Puts stderr back; the held-back messages, without their prefix.
    std::vector<std::string> stop()
    {
        if (m_saved >= 0)
        {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            // A process the plug-in started may still hold the pipe open:
            // the pump drains what is there and ends without waiting for it.
            m_stopping.store(true);
            m_thread.join();
            close(m_read);
            close(m_forward);
        }
        return m_held;
    }

private:
    void pump()
    {
        std::string pending;
        char buffer[4096];
        pollfd p{m_read, POLLIN, 0};
        for (;;)
        {
            const bool stopping = m_stopping.load();
            int ready = poll(&p, 1, stopping ? 0 : 20);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
            {
                if (stopping)
                    break;
                continue;
            }
            ssize_t n = read(m_read, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Only the new bytes are searched: a line that comes in many
            // pieces costs its length, not its square.
            const size_t searched = pending.size();
            pending.append(buffer, static_cast<size_t>(n));
            std::string::size_type start = 0, end = pending.find('\n', searched);
            for (; end != std::string::npos; end = pending.find('\n', start))
            {
                line(pending.substr(start, end + 1 - start));
                start = end + 1;
            }
            pending.erase(0, start);
        }
        if (!pending.empty())
            line(pending + "\n");
    }

    void line(const std::string& text)
    {
        static const char kPrefix[] = "zorv: ";
        if (text.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0)
        {
            m_held.push_back(text.substr(sizeof(kPrefix) - 1, text.size() - sizeof(kPrefix)));
            return;
        }
        size_t done = 0;
        while (done < text.size())
        {
            ssize_t n = write(m_forward, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    int m_saved = -1;
    int m_forward = -1;
    int m_read = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::vector<std::string> m_held;
};

// The host's own top-level window, the parent the editor is opened in.
struct HostWindow
{
    ~HostWindow()
    {
        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    void pump()
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    unsigned children()
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        XSync(display, False);
        if (XQueryTree(display, window, &root, &parent, &list, &count) == 0)
            return 0;
        if (list != nullptr)
            XFree(list);
        return count;
    }

    Display* display = nullptr;
    Window window = 0;
};

// The session's script: the caller's, each of its png lines pointed at a
// picture of the session's folder (pictures[k] for the k-th), then the line
// that writes the window at the end. Written a line at a time, so the
// script is never held twice.
bool writeSessionScript(const std::string& path, std::string_view script, const std::vector<std::string>& pictures,
                        const std::string& window)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    size_t at = 0, next = 0;
    std::string_view line;
    bool ok = true;
    while (ok && zorvscript::nextLine(script, at, line))
    {
        std::string name, why;
        if (zorvscript::readPngLine(line, 0, name, why) == zorvscript::PngLine::kName && next < pictures.size())
        {
            const std::string replaced = "png " + pictures[next++] + "\n";
            ok = std::fwrite(replaced.data(), 1, replaced.size(), out) == replaced.size();
        }
        else
            ok = std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fputc('\n', out) != EOF;
    }
    const std::string last = "png " + window + "\n";
    ok = ok && std::fwrite(last.data(), 1, last.size(), out) == last.size();
    return std::fclose(out) == 0 && ok;
}

std::vector<uint8_t> readPicture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

// Our view layer reads the session's script from kScriptVariable, so a
// bundle built on it carries that name among its bytes. Another vendor's
// editor knows nothing of a headless session and may need the parent window
// it is promised (some crash on a null one).
bool onOurViewLayer(const std::string& bundle)
{
    std::ifstream in(bundle, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(kScriptVariable) != std::string::npos;
}

std::string sizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

bool scriptPictures(std::string_view script, std::vector<ScriptPicture>& pictures, std::string& error)
{
    pictures.clear();
    size_t at = 0, number = 0;
    std::string_view line;
    while (zorvscript::nextLine(script, at, line))
    {
        ++number;
        std::string path;
        // The same reading, and refusal, as the view layer's.
        const zorvscript::PngLine png = zorvscript::readPngLine(line, number, path, error);
        if (png == zorvscript::PngLine::kNone)
            continue;
        if (png == zorvscript::PngLine::kBad)
            return false;
        if (pictures.size() == kMaxScriptPictures)
        {
            error = "script line " + std::to_string(number) + ": more than " + std::to_string(kMaxScriptPictures) +
                    " png lines (a script writes at most " + std::to_string(kMaxScriptPictures) + " pictures)";
            return false;
        }
        pictures.push_back({number, path});
    }
    return true;
}

bool pngSize(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height)
{
    // Signature, then the IHDR chunk first: length, type, width, height (big-endian).
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

bool runEditor(Plugin& plugin, const EditorOptions& options, EditorResult& result, std::string& error)
{
    result = EditorResult();
    if ((plugin.effect()->flags & effFlagsHasEditor) == 0)
    {
        error = plugin.path() + " has no editor";
        return false;
    }
    if (!options.window && !onOurViewLayer(plugin.path()))
    {
        error = plugin.path() + "'s editor is not on our view layer and cannot be opened without a window; "
                                "use --window";
        return false;
    }
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
    {
        error = plugin.path() + " gives no rectangle for its editor";
        return false;
    }
    // Copied at once: the rectangle belongs to the editor.
    result.width = int32_t(rect->right) - rect->left;
    result.height = int32_t(rect->bottom) - rect->top;
    if (result.width < 1 || result.height < 1 || result.width > kMaxEditorSide || result.height > kMaxEditorSide)
    {
        error = "the editor's rectangle (" + std::to_string(result.width) + " by " + std::to_string(result.height) +
                ") is not a window size";
        return false;
    }

    TempFolder temp;
    if (!temp.ok())
    {
        error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return false;
    }
    const std::string scriptPath = temp.file("session.txt");
    const std::string pngPath = temp.file("window.png");
    std::vector<ScriptPicture> asked;
    if (!scriptPictures(options.script, asked, error))
    {
        error = (options.scriptName.empty() ? std::string("editor script") : options.scriptName) + ": " + error;
        return false;
    }
    std::vector<std::string> picturePaths;
    for (size_t k = 0; k < asked.size(); ++k)
        picturePaths.push_back(temp.file("picture-" + std::to_string(k + 1) + ".png"));
    if (!writeSessionScript(scriptPath, options.script, picturePaths, pngPath))
    {
        error = "cannot write the session script " + scriptPath;
        return false;
    }
    if (options.scriptStorage != nullptr)
        std::vector<uint8_t>().swap(*options.scriptStorage);

    HostWindow host;
    if (options.window)
    {
        host.display = XOpenDisplay(nullptr);
        if (host.display == nullptr)
        {
            const char* name = std::getenv("DISPLAY");
            error = std::string("cannot open the X display") + (name != nullptr ? std::string(" ") + name : "") +
                    " for --window";
            return false;
        }
        host.window = XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0,
                                          static_cast<unsigned>(result.width), static_cast<unsigned>(result.height),
                                          0, 0, 0);
        XStoreName(host.display, host.window, ("zorvhost: " + plugin.effectName()).c_str());
        XMapWindow(host.display, host.window);
        XSync(host.display, False);
    }

    std::vector<std::string> messages;
    {
        ScopedVariable scriptVariable(kScriptVariable, scriptPath.c_str());
        ScopedVariable pngVariable(kPngVariable, nullptr);
        StderrRelay relay;
        void* parent = options.window ? reinterpret_cast<void*>(static_cast<uintptr_t>(host.window)) : nullptr;
        plugin.keepLoaded();
        if (plugin.dispatch(effEditOpen, 0, 0, parent) == 0)
        {
            messages = relay.stop();
            for (const std::string& m : messages)
                std::fprintf(stderr, "zorv: %s\n", printableText(m).c_str());
            error = "the editor refused to open";
            return false;
        }
        for (int i = 0; i < std::max(1, options.idles); ++i)
        {
            plugin.dispatch(effEditIdle);
            if (options.window)
            {
                host.pump();
                usleep(10000);
            }
        }
        if (options.window)
            result.childWindows = host.children();
        plugin.dispatch(effEditClose);
        messages = relay.stop();
    }

    result.png = readPicture(pngPath);
    // The last line ran, so every png line before it wrote its picture.
    if (!result.png.empty())
        for (const std::string& path : picturePaths)
            result.pictures.push_back(readPicture(path));
    // The layer's last message explains a missing picture; the rest are only
    // passed on.
    std::string reason;
    if (result.png.empty() && !messages.empty())
    {
        reason = messages.back();
        messages.pop_back();
    }
    else if (options.window && result.childWindows == 0 && !messages.empty())
    {
        reason = messages.back();
        messages.pop_back();
    }
    for (const std::string& m : messages)
        std::fprintf(stderr, "zorv: %s\n", printableText(m).c_str());

    if (result.png.empty())
    {
        if (reason.compare(0, 12, "script line ") == 0)
            error = (options.scriptName.empty() ? std::string("editor script") : options.scriptName) + ": " + reason;
        else if (!reason.empty())
            error = "the editor wrote no picture: " + reason;
        else
            error = "the editor wrote no picture of its window (only editors on our view layer can)";
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!pngSize(result.png, width, height))
    {
        error = "the editor's picture is not a PNG";
        return false;
    }
    if (width != static_cast<uint32_t>(result.width) || height != static_cast<uint32_t>(result.height))
    {
        error = "the editor's picture is " + sizeText(width, height) + ", its rectangle " +
                sizeText(static_cast<uint32_t>(result.width), static_cast<uint32_t>(result.height));
        return false;
    }
    if (options.window && result.childWindows == 0)
    {
        error = "the editor opened no window inside ours" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}

} // namespace zorvhost
