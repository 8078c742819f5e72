/*
 * Hosts one plug-in loaded from a shared library. Plugin::load opens the library, calls its entry
 * with hostCallback and checks the record that comes back; callbacks are routed to the owning
 * Plugin and answered from, and logged into, the HostState copy it holds. Calls go out through
 * dispatch and the parameter wrappers. start or startChecked comes before Renderer::render, which
 * feeds scheduled MIDI and transport info block by block, and the destructor stops and closes the
 * plug-in. AlertWatch sends stderr into an in-memory file around chosen calls, so lines marked as
 * alerts can become errors. With the floating-point check on, the plug-in's entries are replaced
 * by wrappers that compare the control register before and after each call.
 */
#include "tools/host/vsthost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <type_traits>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zorvhost
{

// The vendor string that isOurs compares against. Only for a plug-in reporting it does
// setChunkChecked treat a nonzero setChunk result as a refusal.
const char* const kOurVendor = "Ostravine";

namespace
{

// The plug-in being created: its entry and constructor call the host before
// the record exists (null effect) or before we could mark the record.
Plugin* g_loading = nullptr;

#if defined(__aarch64__)
// Reads the whole FPCR, so a change to any of its bits counts.
uint64_t readFpControl()
{
    uint64_t n;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(n));
    return n;
}
void writeFpControl(uint64_t n)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(n));
}
const char* const kFpControlName = "FPCR";
// The default-NaN bit: the host's mode differs from a cleared register and
// from one with only flush-to-zero set, and renders do not change with it.
const uint64_t kCheckedHostMode = uint64_t(1) << 25;
#elif defined(__x86_64__) || defined(__SSE__)
// MXCSR's low six bits are exception flags, which any arithmetic sets:
// status, not control.
const unsigned kMxcsrFlags = 0x3Fu;
uint64_t readFpControl()
{
    return _mm_getcsr() & ~kMxcsrFlags;
}
void writeFpControl(uint64_t n)
{
    // Writes the control bits while keeping whatever exception flags are set, so restoring a value
    // never clears flags raised by the host's own arithmetic.
    _mm_setcsr(static_cast<unsigned>(n) | (_mm_getcsr() & kMxcsrFlags));
}
const char* const kFpControlName = "MXCSR";
const uint64_t kCheckedHostMode = 0;
#else
// On other targets the register always reads as 0, so the floating-point check never finds a
// change.
uint64_t readFpControl()
{
    return 0;
}
void writeFpControl(uint64_t) {}
const char* const kFpControlName = "floating-point control register";
const uint64_t kCheckedHostMode = 0;
#endif

// Holds the first change seen while a throw was not possible, for takeUnreportedFpControlChange;
// later changes are dropped while it is set.
std::string g_unreportedFpControlChange;

std::string hexWord(uint64_t n)
{
    char text[24];
    // Prints at least eight upper-case hex digits: 0x1F80 prints as 0x00001F80.
    std::snprintf(text, sizeof(text), "0x%08llX", static_cast<unsigned long long>(n));
    return text;
}

double threadCpuSeconds()
{
    timespec ts;
    // Measures CPU time of the calling thread only, so time spent by other threads is not counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string bufferText(const char* buffer, size_t size)
{
    // Stops at the first NUL or after size bytes, whichever comes first, so a buffer the plug-in
    // did not terminate still gives bounded text.
    return std::string(buffer, strnlen(buffer, size));
}

// What a plug-in wrote on stderr while it was held back, passed on as it came.
void passOnText(const std::string& text)
{
    // Writes the text unchanged and flushes at once, so it lands before anything the host prints
    // next.
    if (text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

VstIntPtr Plugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt)
{
    // resvd1 holds the Plugin once load has accepted the record. Until then, or for a call with no
    // record, g_loading names the plug-in being created or closed.
    Plugin* plugin = nullptr;
    if (effect != nullptr && effect->resvd1 != 0)
        plugin = reinterpret_cast<Plugin*>(effect->resvd1);
    else
        plugin = g_loading;
    if (plugin == nullptr)
        // A callback from a plug-in we no longer know: answer as a host that
        // exists and nothing more.
        return opcode == audioMasterVersion ? 2400 : 0;
    return plugin->answer(opcode, index, value, ptr, opt);
}

VstIntPtr Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Each case answers from, or records into, this plug-in's own HostState, so several loaded
    // plug-ins keep separate logs.
    HostState& h = m_host;
    switch (opcode)
    {
    // Automation is logged twice: once on its own, and once in edits alongside begin and end
    // markers, so the order of all three kinds can be checked.
    case audioMasterAutomate:
        h.automations.push_back({index, opt});
        h.edits.push_back({HostState::Edit::kAutomate, index, opt});
        return 0;
    case audioMasterVersion:
        return h.version;
    case audioMasterWantMidi:
        ++h.wantMidiCount;
        return 1;
    case audioMasterGetTime:
        // The requested flags are logged even when no time info is returned. The returned pointer
        // stays valid while the Plugin lives, and its contents change with each fillTimeInfo.
        h.timeRequests.push_back(static_cast<VstInt32>(value));
        if (!h.timeInfoAvailable)
            return 0;
        // fillTimeInfo sets the tempo flag only when tempoValid; clearing it here also covers a
        // change to tempoValid made after the last fill.
        if (!h.tempoValid)
            h.timeInfo.flags &= ~kVstTempoValid;
        return reinterpret_cast<VstIntPtr>(&h.timeInfo);
    case audioMasterProcessEvents:
        ++h.eventsFromPlugin;
        return 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(h.sampleRate);
    case audioMasterGetBlockSize:
        return h.blockSize;
    case audioMasterGetCurrentProcessLevel:
        return h.processLevel;
    case audioMasterGetAutomationState:
        return 1;   // automation off
    case audioMasterGetVendorString:
        // A null buffer gets 0; otherwise the string is copied within the standard length limit.
        if (ptr == nullptr)
            return 0;
        vst_strncpy(static_cast<char*>(ptr), h.vendorString.c_str(), kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        if (ptr == nullptr)
            return 0;
        vst_strncpy(static_cast<char*>(ptr), h.productString.c_str(), kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return h.vendorVersion;
    case audioMasterCanDo:
    {
        if (ptr == nullptr)
            return 0;
        static const char* const kCanDo[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                             "reportConnectionChanges"};
        // The query is read as at most 256 bytes and matched exactly: "sendVstEvents" answers 1,
        // and "sendvstevents" answers 0.
        std::string text = bufferText(static_cast<const char*>(ptr), 256);
        for (const char* c : kCanDo)
            if (text == c)
                return 1;
        return 0;
    }
    case audioMasterGetLanguage:
        return 1;   // English
    case audioMasterGetDirectory:
        // The pointer points into h.directory and stays valid only until that string changes or
        // the Plugin is destroyed.
        return reinterpret_cast<VstIntPtr>(h.directory.c_str());
    case audioMasterUpdateDisplay:
        ++h.updateDisplayCount;
        return 1;
    case audioMasterBeginEdit:
        h.beginEdits.push_back(index);
        h.edits.push_back({HostState::Edit::kBegin, index, 0.0f});
        return 1;
    case audioMasterEndEdit:
        h.endEdits.push_back(index);
        h.edits.push_back({HostState::Edit::kEnd, index, 0.0f});
        return 1;
    default:
        return 0;
    }
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, const HostState& state)
{
    // Checks with stat first, so a missing file or a directory gets a plain message instead of a
    // loader message.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        error = "cannot load " + path + ": no such file";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode))
    {
        error = "cannot load " + path + ": not a file";
        return nullptr;
    }
    // A name without a folder is a file here, as for any other file
    // argument; dlopen alone would search the library path for it instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at once, so a library with unresolved symbols fails here
    // rather than in a later call. RTLD_LOCAL keeps its symbols out of other libraries' lookups.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "dlopen failed");
        return nullptr;
    }
    typedef AEffect* (*Entry)(audioMasterCallback);
    // The names are tried in this order; the first one found is used, and its name appears in
    // later messages.
    static const char* const kEntries[] = {"VSTPluginMain", "main_macho", "main"};
    Entry entry = nullptr;
    const char* entryName = nullptr;
    for (const char* name : kEntries)
    {
        entry = reinterpret_cast<Entry>(dlsym(library, name));
        if (entry != nullptr)
        {
            entryName = name;
            break;
        }
    }
    if (entry == nullptr)
    {
        dlclose(library);
        error = "cannot load " + path + ": no entry symbol (VSTPluginMain, main_macho or main)";
        return nullptr;
    }

    // From here on the library belongs to the Plugin, whose destructor closes it on every early
    // return below.
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->m_library = library;
    plugin->m_path = path;
    plugin->m_entryName = entryName;
    plugin->m_host = state;
    std::string::size_type slash = path.find_last_of('/');
    // audioMasterGetDirectory reports the folder given in path, or "." for a bare name.
    plugin->m_host.directory = slash == std::string::npos ? "." : path.substr(0, slash);
    // Plug-ins may ask for the transport while they are created.
    fillTimeInfo(plugin->m_host, 0, plugin->m_host.tempo, 0.0);

    // The checked mode is raised before fpBefore is taken, so the entry runs under a register
    // value unlike the usual defaults, and a plug-in that resets the register is noticed.
    const bool checkFp = fpControlCheckEnabled();
    if (checkFp)
        writeFpControl(readFpControl() | kCheckedHostMode);
    const uint64_t fpBefore = readFpControl();
    // An instrument of ours that runs out of memory while it is created
    // shows its alerts now, before any call a host could check: they are
    // held until it is known whether they explain a failure.
    AlertWatch createWatch;
    // The entry and constructor may call back before resvd1 is set, and g_loading routes those
    // calls to this Plugin. It is cleared right after, so later unknown calls get the generic
    // answer.
    g_loading = plugin.get();
    AEffect* effect = entry(&Plugin::hostCallback);
    g_loading = nullptr;
    std::string createdText;
    // Text written during creation is held in createdText rather than printed, until it is known
    // whether it belongs to a memory failure.
    std::vector<std::string> created = createWatch.finish(createdText);
    // Only a failed creation with an out-of-memory alert ends here; the held text is not printed,
    // and the error takes its place.
    if (effect == nullptr && alertsSayOutOfMemory(created))
    {
        error = "not enough memory to load " + path + " (it ran out of memory while it was created)";
        return nullptr;
    }
    // Whatever ends the load, what it wrote and is not kept for
    // startChecked is seen, as it came.
    struct PassOn
    {
        std::string& text;
        ~PassOn() { passOnText(text); }
    } passOn{createdText};
    // The register is compared once creation has ended, whether or not a record came back. The
    // host's value is put back before the error is returned.
    const uint64_t fpAfter = readFpControl();
    if (checkFp && fpAfter != fpBefore)
    {
        writeFpControl(fpBefore);
        error = path + " changed the host's floating-point control register (" + kFpControlName + ") in its entry " +
                entryName + ": " + hexWord(fpBefore) + " before, " + hexWord(fpAfter) + " after";
        return nullptr;
    }
    if (effect == nullptr)
    {
        error = "cannot load " + path + ": its entry " + entryName + " returned no plug-in";
        return nullptr;   // the destructor closes the library
    }
    if (effect->magic != kEffectMagic)
    {
        error = "cannot load " + path + ": its entry returned a record without the VST magic";
        return nullptr;
    }
    // Bounds the plug-in's counts before anything is sized by them; Renderer allocates one buffer
    // per input and per output.
    if (effect->numOutputs < 0 || effect->numOutputs > 256 || effect->numInputs < 0 || effect->numInputs > 256 ||
        effect->numParams < 0 || effect->numPrograms < 0)
    {
        error = "cannot load " + path + ": implausible shape (inputs, outputs, parameters or programs)";
        return nullptr;
    }
    // resvd1 is written only after every check has passed, so a rejected record never routes
    // callbacks to this Plugin. checkFpControl below needs it set, because its wrappers find the
    // Plugin through resvd1.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
    plugin->m_effect = effect;
    if (checkFp)
        plugin->checkFpControl();
    // Output written during effOpen joins the held creation text, and its alerts are appended to
    // the creation alerts.
    AlertWatch openWatch;
    plugin->dispatch(effOpen);
    for (std::string& alert : openWatch.finish(createdText))
        created.push_back(std::move(alert));
    // If memory ran out during set-up, the alerts and text move into the Plugin for startChecked,
    // leaving createdText empty so PassOn prints nothing. Otherwise PassOn prints the text on
    // return.
    if (alertsSayOutOfMemory(created))
    {
        plugin->m_createAlerts.swap(created);
        plugin->m_createText.swap(createdText);
    }
    return plugin;
}

bool fpControlCheckEnabled()
{
    // Only the exact value "1" turns the check on; "true" or "yes" leave it off.
    const char* value = std::getenv("ZORVHOST_CHECK_FP_CONTROL");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string takeUnreportedFpControlChange()
{
    // The swap empties the held message, so each change is handed out once.
    std::string change;
    change.swap(g_unreportedFpControlChange);
    return change;
}

void Plugin::checkFpControl()
{
    // Keeps a copy of the record with the plug-in's own function pointers, then points the record
    // at the wrappers. Entries the plug-in left null stay null. This must run after resvd1 is set.
    m_entries = *m_effect;
    m_effect->dispatcher = checkedDispatcher;
    if (m_entries.process != nullptr)
        m_effect->process = checkedProcess;
    if (m_entries.processReplacing != nullptr)
        m_effect->processReplacing = checkedProcessReplacing;
    if (m_entries.processDoubleReplacing != nullptr)
        m_effect->processDoubleReplacing = checkedProcessDoubleReplacing;
    if (m_entries.setParameter != nullptr)
        m_effect->setParameter = checkedSetParameter;
    if (m_entries.getParameter != nullptr)
        m_effect->getParameter = checkedGetParameter;
}

// The host's value goes back first, so whatever runs next runs as the host
// set it. The command stops here (the exception ends in main's one line)
// unless the plug-in is closing or the command is already stopping; then
// main reports it when the command ends.
void Plugin::fpControlChanged(const char* call, uint64_t before, uint64_t after)
{
    writeFpControl(before);
    const std::string message = m_path + " changed the host's floating-point control register (" + kFpControlName +
                                ") in " + call + ": " + hexWord(before) + " before, " + hexWord(after) + " after";
    // A throw from inside the destructor, or while another exception is unwinding, would end the
    // program. In both cases only the first message is kept, for main to report.
    if (m_closing || std::uncaught_exceptions() > 0)
    {
        if (g_unreportedFpControlChange.empty())
            g_unreportedFpControlChange = message;
        return;
    }
    throw std::runtime_error(message);
}

namespace
{

Plugin* checkedPlugin(AEffect* e)
{
    // Valid only for records that load accepted, since resvd1 is set only then.
    return reinterpret_cast<Plugin*>(e->resvd1);
}

std::string opcodeCall(VstInt32 opcode)
{
    return "dispatcher (opcode " + std::to_string(opcode) + ")";
}

} // namespace

// Runs one of the plug-in's own entries (run is handed them) between two
// reads of the control register; name() names the call, asked only when
// the register changed.
template <typename Run, typename Name>
auto Plugin::checkedCall(AEffect* e, Run run, Name name)
{
    // The register is read right before and right after the real entry, so only a change made
    // inside that call is reported.
    Plugin* p = checkedPlugin(e);
    const uint64_t before = readFpControl();
    auto compare = [&] {
        const uint64_t after = readFpControl();
        if (after != before)
            p->fpControlChanged(std::string(name()).c_str(), before, after);
    };
    // Void entries return nothing. The others return the entry's result after the comparison, and
    // a reported change throws before that result reaches the caller.
    if constexpr (std::is_void_v<decltype(run(p->m_entries))>)
    {
        run(p->m_entries);
        compare();
    }
    else
    {
        const auto result = run(p->m_entries);
        compare();
        return result;
    }
}

VstIntPtr Plugin::checkedDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt)
{
    // The opcode message is built only when a change is reported, so the common path does not
    // build it.
    return checkedCall(
        e, [&](const AEffect& entries) { return entries.dispatcher(e, opcode, index, value, ptr, opt); },
        [&] { return opcodeCall(opcode); });
}

void Plugin::checkedProcess(AEffect* e, float** in, float** out, VstInt32 frames)
{
    checkedCall(e, [&](const AEffect& entries) { entries.process(e, in, out, frames); }, [] { return "process"; });
}

void Plugin::checkedProcessReplacing(AEffect* e, float** in, float** out, VstInt32 frames)
{
    checkedCall(
        e, [&](const AEffect& entries) { entries.processReplacing(e, in, out, frames); },
        [] { return "processReplacing"; });
}

void Plugin::checkedProcessDoubleReplacing(AEffect* e, double** in, double** out, VstInt32 frames)
{
    checkedCall(
        e, [&](const AEffect& entries) { entries.processDoubleReplacing(e, in, out, frames); },
        [] { return "processDoubleReplacing"; });
}

void Plugin::checkedSetParameter(AEffect* e, VstInt32 index, float value)
{
    checkedCall(
        e, [&](const AEffect& entries) { entries.setParameter(e, index, value); }, [] { return "setParameter"; });
}

float Plugin::checkedGetParameter(AEffect* e, VstInt32 index)
{
    return checkedCall(
        e, [&](const AEffect& entries) { return entries.getParameter(e, index); }, [] { return "getParameter"; });
}

Plugin::~Plugin()
{
    // Only a plug-in that load accepted is closed. Processing is stopped first if it was started,
    // and m_closing makes a register change during shutdown be held instead of thrown.
    if (m_effect != nullptr)
    {
        m_closing = true;
        if (m_started)
            stop();
        g_loading = this;   // the destructor may still call the host
        m_effect->dispatcher(m_effect, effClose, 0, 0, nullptr, 0.0f);
        g_loading = nullptr;
        m_effect = nullptr;
    }
    // With m_keepLoaded set, the handle is left open and the library's code stays mapped after the
    // Plugin is gone.
    if (m_library != nullptr && !m_keepLoaded)
        dlclose(m_library);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Goes through the record's current dispatcher, so calls pass through the floating-point check
    // whenever it is installed.
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

void Plugin::setParameter(int32_t index, float value)
{
    m_effect->setParameter(m_effect, index, value);
}

float Plugin::getParameter(int32_t index)
{
    return m_effect->getParameter(m_effect, index);
}

// Hosts hand out small buffers; ours are large and zeroed so that a foreign
// plug-in writing past the conventional size does no harm here.
#define ZORVHOST_TEXT(opcode, index, value)               \
    char buffer[1024];                                    \
    std::memset(buffer, 0, sizeof(buffer));               \
    VstIntPtr result = dispatch(opcode, index, value, buffer); \
    (void)result;                                         \
    buffer[sizeof(buffer) - 1] = '\0'

// Each text getter dispatches with the zeroed 1024-byte buffer that ZORVHOST_TEXT declares, forces
// its last byte to NUL, and returns the text up to the first NUL.
std::string Plugin::effectName()
{
    ZORVHOST_TEXT(effGetEffectName, 0, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::vendorString()
{
    ZORVHOST_TEXT(effGetVendorString, 0, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::productString()
{
    ZORVHOST_TEXT(effGetProductString, 0, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::programName()
{
    ZORVHOST_TEXT(effGetProgramName, 0, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::programNameIndexed(int32_t index, bool* ok)
{
    // The index goes with a value of -1. *ok reports whether the plug-in answered with a nonzero
    // result, and the text is returned either way.
    ZORVHOST_TEXT(effGetProgramNameIndexed, index, -1);
    if (ok != nullptr)
        *ok = result != 0;
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::parameterName(int32_t index)
{
    ZORVHOST_TEXT(effGetParamName, index, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::parameterLabel(int32_t index)
{
    ZORVHOST_TEXT(effGetParamLabel, index, 0);
    return bufferText(buffer, sizeof(buffer));
}

std::string Plugin::parameterDisplay(int32_t index)
{
    ZORVHOST_TEXT(effGetParamDisplay, index, 0);
    return bufferText(buffer, sizeof(buffer));
}

#undef ZORVHOST_TEXT

std::string Plugin::outputLabel(int32_t index, int32_t* flags, bool* ok)
{
    VstPinProperties pin;
    std::memset(&pin, 0, sizeof(pin));
    // Because the record is zeroed, a plug-in that fills only part of it leaves empty text and
    // zero flags in the rest.
    bool result = dispatch(effGetOutputProperties, index, 0, &pin) != 0;
    if (ok != nullptr)
        *ok = result;
    if (flags != nullptr)
        *flags = result ? pin.flags : 0;
    // A zero result gives empty text and zero flags, whatever the plug-in wrote.
    return result ? bufferText(pin.label, sizeof(pin.label)) : std::string();
}

void Plugin::start(double sampleRate, int32_t blockSize)
{
    // Sample rate and block size are stored first, so callbacks made during the calls below
    // already report them. The calls then run in order: rate, block size, power on, process start.
    m_host.sampleRate = sampleRate;
    m_host.blockSize = blockSize;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    m_started = true;
}

void Plugin::stop()
{
    // A second call does nothing. The calls run in the reverse of start's order.
    if (!m_started)
        return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    m_started = false;
}

namespace
{

// "the alert 'TITLE: TEXT'" for messages, the first alert only (a plug-in
// that refuses once rarely stops at one).
std::string alertPhrase(const std::vector<std::string>& alerts)
{
    // Only the first alert is named; the rest are left out of the message.
    return "its alert \"" + alerts.front() + "\"";
}

} // namespace

bool Plugin::startChecked(double sampleRate, int32_t blockSize, std::string& error)
{
    m_host.sampleRate = sampleRate;
    m_host.blockSize = blockSize;
    // A set-up that failed for want of memory fails again at the first call
    // that rebuilds the engine: the memory is the news, not the call.
    std::vector<std::string> created;
    std::string createdText;
    // The held creation alerts and text are taken out of the Plugin, so a second call no longer
    // sees them.
    created.swap(m_createAlerts);
    createdText.swap(m_createText);
    // An out-of-memory alert, from creation or from this call, names memory as the cause.
    // Otherwise the held creation text is printed, and the error names the refused setting with
    // its first alert.
    auto refused = [&](const std::vector<std::string>& alerts, const std::string& what) {
        if (alertsSayOutOfMemory(created) || alertsSayOutOfMemory(alerts))
            error = "not enough memory to start " + m_path + " (it ran out of memory while setting itself up)";
        else
        {
            passOnText(createdText);
            error = m_path + " refused the " + what + " (" + alertPhrase(alerts) + ")";
        }
        return false;
    };
    {
        // Each setting gets its own watch, so the error names the one that raised the alert.
        // effMainsChanged and effStartProcess run unwatched.
        AlertWatch watch;
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        std::vector<std::string> alerts = watch.finish();
        if (!alerts.empty())
        {
            char rate[32];
            // %g prints 44100 as "44100" and 48000.5 as "48000.5".
            std::snprintf(rate, sizeof(rate), "%g", sampleRate);
            return refused(alerts, std::string("sample rate ") + rate + " Hz");
        }
    }
    {
        AlertWatch watch;
        dispatch(effSetBlockSize, 0, blockSize);
        std::vector<std::string> alerts = watch.finish();
        if (!alerts.empty())
            return refused(alerts, "block size " + std::to_string(blockSize));
    }
    // It set itself up after all: what it said while it was created is
    // still worth seeing.
    passOnText(createdText);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    m_started = true;
    return true;
}

// Copies printable ASCII, and well-formed UTF-8 for printable characters, unchanged; every other
// byte is written as \xNN. Example: "é" (0xC3 0xA9) stays as it is, ESC becomes \x1B, and 0xC2
// 0x85, which decodes to a C1 control, becomes \xC2\x85, because a rejected sequence is escaped
// one byte at a time.
std::string printableText(const std::string& text)
{
    std::string out;
    const size_t n = text.size();
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = byte(i);
        // The length of a well-formed UTF-8 sequence of a printable character
        // starting here, 0 when there is none.
        size_t length = 0;
        if (c >= 0x20 && c < 0x7F)
            length = 1;
        else if (c >= 0xC2 && c <= 0xF4)
        {
            // Lead bytes 0xC2 to 0xDF start two-byte sequences, 0xE0 to 0xEF three-byte ones, and
            // 0xF0 to 0xF4 four-byte ones. Lead bytes outside 0xC2 to 0xF4 never start a sequence
            // here and are escaped directly.
            const size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
            // 0x07 for four.
            uint32_t code = c & (0x7F >> want);
            bool ok = i + want <= n;
            for (size_t k = 1; ok && k < want; ++k)
            {
                ok = (byte(i + k) & 0xC0) == 0x80;
                code = code << 6 | (byte(i + k) & 0x3F);
            }
            // The smallest code point each length may encode; anything smaller is an overlong
            // form. Example: 0xE0 0x80 0xAF decodes to 0x2F, below 0x800, and is escaped.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            // Overlong forms, surrogates, values past Unicode and the C1
            // controls are not text.
            if (ok && code >= least[want] && code >= 0xA0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                length = want;
        }
        if (length == 0)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

bool Plugin::isOurs()
{
    // Asks the plug-in for its vendor string on every call; nothing is cached.
    return vendorString() == kOurVendor;
}

bool Plugin::setChunkChecked(const std::vector<uint8_t>& chunk, bool isPreset, std::string& error,
                             const std::string& source)
{
    // Asked before the watch starts, so any output from the vendor query stays out of the chunk's
    // alerts.
    const bool ours = isOurs();
    AlertWatch watch;
    const VstIntPtr result = setChunk(chunk, isPreset);
    std::vector<std::string> alerts = watch.finish();
    const std::string what = std::string(isPreset ? "preset chunk" : "chunk") + (source.empty() ? "" : " in " + source);
    if (alertsSayOutOfMemory(alerts))
    {
        error = "not enough memory for " + m_path + " to load the " + what;
        return false;
    }
    if (!alerts.empty())
    {
        error = m_path + " refused the " + what + " (" + alertPhrase(alerts) + ")";
        return false;
    }
    // Result codes count only for a plug-in whose vendor matches; for any other plug-in every
    // return value is accepted.
    if (ours && result != 0)
    {
        error = m_path + " refused the " + what + " (error code " + std::to_string(static_cast<long>(result)) + ")";
        return false;
    }
    return true;
}

bool alertsSayOutOfMemory(const std::vector<std::string>& alerts)
{
    // The memory guard's title (source/PluginFramework/zorvmemoryguard.cpp).
    static const char kOutOfMemory[] = "Out of Memory: ";
    // The prefix must stand at the very start of an alert; an alert shorter than the prefix never
    // matches.
    for (const std::string& alert : alerts)
        if (alert.compare(0, sizeof(kOutOfMemory) - 1, kOutOfMemory) == 0)
            return true;
    return false;
}

AlertWatch::AlertWatch()
{
    // Flushing first keeps text buffered before the watch out of the capture.
    std::fflush(stderr);
    // The capture is an anonymous in-memory file. If it cannot be made, the watch does nothing and
    // finish returns no alerts.
    m_capture = memfd_create("zorvhost-stderr", MFD_CLOEXEC);
    if (m_capture < 0)
        return;
    // The original stderr is kept as a close-on-exec duplicate so finish can put it back; until
    // then, descriptor 2 points at the capture.
    m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_saved < 0 || dup2(m_capture, STDERR_FILENO) < 0)
    {
        // Nothing to watch through: the calls run with stderr as it was.
        if (m_saved >= 0)
            close(m_saved);
        close(m_capture);
        m_saved = m_capture = -1;
    }
}

AlertWatch::~AlertWatch()
{
    // finish does nothing after its first call, so a watch that was already finished is left
    // alone.
    finish();
}

std::vector<std::string> AlertWatch::finish()
{
    return finish(nullptr);
}

std::vector<std::string> AlertWatch::finish(std::string& held)
{
    return finish(&held);
}

std::vector<std::string> AlertWatch::finish(std::string* held)
{
    std::vector<std::string> alerts;
    if (m_capture < 0)
        return alerts;
    // Flushing before switching back sends stdio's buffered text into the capture rather than to
    // the restored stderr.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;

    std::string text;
    char buffer[4096];
    // pread reads from offset 0 without moving the file offset, which sits at the end after the
    // writes. On EINTR the same offset is read again.
    off_t at = 0;
    for (;;)
    {
        const ssize_t n = pread(m_capture, buffer, sizeof(buffer), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    close(m_capture);
    m_capture = -1;
    // The held copy gets the whole capture, alert lines included, and nothing is printed now.
    if (held != nullptr)
        *held += text;

    static const char kPrefix[] = "[alert] ";
    std::string passOn;
    std::string::size_type start = 0;
    // Example: "[alert] Out of Memory: x\nhello\n" gives the alert "Out of Memory: x" and passes
    // on "hello\n". A last line without a newline counts too.
    while (start < text.size())
    {
        std::string::size_type end = text.find('\n', start);
        const std::string::size_type next = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
        if (line.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0)
            alerts.push_back(line.substr(sizeof(kPrefix) - 1));
        else
            passOn += text.substr(start, next - start);
        start = next;
    }
    if (held == nullptr && !passOn.empty())
    {
        std::fputs(passOn.c_str(), stderr);
        std::fflush(stderr);
    }
    return alerts;
}

std::vector<uint8_t> Plugin::getChunk(bool isPreset)
{
    void* data = nullptr;
    // The plug-in returns the size and sets data to a pointer into its own memory. The bytes are
    // copied at once, so the returned vector does not depend on that memory afterwards.
    VstIntPtr size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr Plugin::setChunk(const std::vector<uint8_t>& chunk, bool isPreset)
{
    // The plug-in may keep reading while it loads; give it its own copy that
    // outlives the call.
    std::vector<uint8_t> copy(chunk);
    return dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

std::vector<ScheduledMidi> scheduleMidi(const MidiFile& file, double sampleRate, double fixedBpm)
{
    // Events keep the file's tick order, and seconds never decrease as ticks grow, so samples
    // never decrease either; Renderer::render relies on that order.
    MidiTimeline timeline(file, fixedBpm);
    std::vector<ScheduledMidi> out;
    out.reserve(file.messages.size());
    // Example: at 48000 Hz, a message 1.25 seconds in lands on sample 60000, and llround sends a
    // time exactly halfway between samples to the later one.
    for (const MidiMessage& m : file.messages)
    {
        ScheduledMidi s;
        // An event belongs to the sample whose time it reaches first.
        s.sample = static_cast<int64_t>(std::llround(timeline.secondsAtTick(m.tick) * sampleRate));
        std::memcpy(s.data, m.data, sizeof(s.data));
        s.size = m.size;
        out.push_back(s);
    }
    return out;
}

Renderer::Renderer(Plugin& plugin, const MidiTimeline* timeline) : m_plugin(plugin), m_timeline(timeline) {}

void fillTimeInfo(HostState& h, int64_t samplePos, double tempo, double quarters)
{
    // Every field is zeroed before filling, so fields not set below, and flags not raised, read as
    // zero.
    VstTimeInfo& t = h.timeInfo;
    std::memset(&t, 0, sizeof(t));
    t.samplePos = double(samplePos);
    t.sampleRate = h.sampleRate;
    t.nanoSeconds = double(samplePos) / h.sampleRate * 1e9;
    t.tempo = tempo;
    t.ppqPos = quarters;
    // The bar start assumes the fixed 4/4 signature set below: 9.5 quarters gives a bar starting
    // at quarter 8.
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    if (h.tempoValid)
        t.flags |= kVstTempoValid;
}

void Renderer::fillTimeInfo(int64_t samplePos)
{
    HostState& h = m_plugin.host();
    // Without a timeline, quarters are counted at the host's fixed tempo: 2 seconds at 120 BPM is
    // 4 quarters.
    double seconds = double(samplePos) / h.sampleRate;
    if (m_timeline != nullptr)
        zorvhost::fillTimeInfo(h, samplePos, m_timeline->tempoAtSeconds(seconds),
                               m_timeline->quartersAtSeconds(seconds));
    else
        zorvhost::fillTimeInfo(h, samplePos, h.tempo, seconds * h.tempo / 60.0);
}

bool Renderer::render(const std::vector<ScheduledMidi>& events, const RenderOptions& options, const Sink& sink,
                      const Progress& progress, double* cpuSeconds)
{
    // A block size below one is treated as one.
    const int32_t blockSize = std::max<int32_t>(1, options.blockSize);
    const int32_t outputs = m_plugin.numOutputs();
    const int32_t inputs = m_plugin.numInputs();
    // There is at least one buffer each way, so the pointer arrays are never empty, even for a
    // plug-in with no inputs or outputs.
    std::vector<std::vector<float>> outBuffers(std::max(outputs, 1), std::vector<float>(blockSize));
    std::vector<std::vector<float>> inBuffers(std::max(inputs, 1), std::vector<float>(blockSize));
    std::vector<float*> outPtrs, inPtrs;
    for (auto& b : outBuffers)
        outPtrs.push_back(b.data());
    for (auto& b : inBuffers)
        inPtrs.push_back(b.data());

    // The most events any block carries, so the event records are allocated
    // once, before rendering starts.
    size_t maxPerBlock = 0;
    // events must be sorted by sample, and each run with the same block number counts as one
    // block. Negative samples count as block 0, where they play at the first frame. Example:
    // samples 0, 10 and 600 with 512-frame blocks form runs of two and one, so two records are
    // allocated.
    for (size_t i = 0; i < events.size();)
    {
        int64_t block = std::max<int64_t>(0, events[i].sample) / blockSize;
        size_t j = i;
        while (j < events.size() && std::max<int64_t>(0, events[j].sample) / blockSize == block)
            ++j;
        maxPerBlock = std::max(maxPerBlock, j - i);
        i = j;
    }
    std::vector<VstMidiEvent> midi(std::max<size_t>(maxPerBlock, 1));
    size_t pointerSlots = std::max<size_t>(maxPerBlock, 2);
    std::vector<VstIntPtr> eventsStorage(2 + pointerSlots);   // numEvents, reserved, pointers
    VstEvents* vstEvents = reinterpret_cast<VstEvents*>(eventsStorage.data());

    HostState& h = m_plugin.host();
    // The process level reads as realtime only while the loop runs; the saved value is put back
    // afterwards.
    const int32_t savedLevel = h.processLevel;
    h.processLevel = kVstProcessLevelRealtime;
    AEffect* effect = m_plugin.effect();
    // One clock read around the whole loop: a thread-time read is a system
    // call, which per block would outweigh an idle plug-in's work.
    const double loopStart = cpuSeconds != nullptr ? threadCpuSeconds() : 0.0;
    size_t next = 0;
    bool ok = true;
    // Each pass handles one block starting at frame pos, and the last block may be shorter: 1000
    // frames in 512-frame blocks give 512 then 488.
    for (int64_t pos = 0; pos < options.totalFrames; pos += blockSize)
    {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, options.totalFrames - pos));
        int32_t count = 0;
        // Events are consumed in order and never revisited; those at or past totalFrames are never
        // sent.
        while (next < events.size() && events[next].sample < pos + frames)
        {
            const ScheduledMidi& s = events[next++];
            VstMidiEvent& e = midi[count];
            std::memset(&e, 0, sizeof(e));
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent) - 8;
            // Events from before the block (never, as blocks are contiguous)
            // would play at its first sample.
            e.deltaFrames = static_cast<VstInt32>(std::max<int64_t>(0, s.sample - pos));
            for (int k = 0; k < s.size && k < 3; ++k)
                e.midiData[k] = static_cast<char>(s.data[k]);
            vstEventList(*vstEvents)[count] = reinterpret_cast<VstEvent*>(&e);
            ++count;
        }
        vstEvents->numEvents = count;
        vstEvents->reserved = 0;
        // Transport info is refreshed for the block's first sample before the plug-in is called,
        // so time requests made during the block see it.
        fillTimeInfo(pos);

        // Checked every block. When the plug-in cannot replace, its outputs are cleared first,
        // because process adds into them.
        const bool replacing = m_plugin.canReplace();
        if (!replacing)
            for (auto& b : outBuffers)
                std::fill(b.begin(), b.begin() + frames, 0.0f);
        // Events go out before processing, so their delta frames apply to the block about to be
        // rendered. A block without events sends nothing.
        if (count > 0)
            effect->dispatcher(effect, effProcessEvents, 0, 0, vstEvents, 0.0f);
        if (replacing)
            effect->processReplacing(effect, inPtrs.data(), outPtrs.data(), frames);
        else
            effect->process(effect, inPtrs.data(), outPtrs.data(), frames);

        // A sink that returns false stops rendering, and render returns false; progress is not
        // reported for that block.
        if (sink && !sink(outPtrs.data(), frames))
        {
            ok = false;
            break;
        }
        if (progress)
            progress(pos + frames, options.totalFrames);
    }
    h.processLevel = savedLevel;
    if (cpuSeconds != nullptr)
        *cpuSeconds = std::max(0.0, threadCpuSeconds() - loopStart - hostSeconds(events, options));
    return ok;
}

// The host's own share of the loop above (event records, transport, buffer
// clearing), repeated without the plug-in's calls, so it can be taken out of
// the plug-in's figure.
double Renderer::hostSeconds(const std::vector<ScheduledMidi>& events, const RenderOptions& options)
{
    // Repeats render's loop step by step, so its cost matches what render spent outside the
    // plug-in.
    const int32_t blockSize = std::max<int32_t>(1, options.blockSize);
    std::vector<float> out(blockSize);
    VstMidiEvent e;
    const double start = threadCpuSeconds();
    size_t next = 0;
    for (int64_t pos = 0; pos < options.totalFrames; pos += blockSize)
    {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, options.totalFrames - pos));
        while (next < events.size() && events[next].sample < pos + frames)
        {
            const ScheduledMidi& s = events[next++];
            std::memset(&e, 0, sizeof(e));
            e.deltaFrames = static_cast<VstInt32>(std::max<int64_t>(0, s.sample - pos));
            for (int k = 0; k < s.size && k < 3; ++k)
                e.midiData[k] = static_cast<char>(s.data[k]);
        }
        fillTimeInfo(pos);
        if (!m_plugin.canReplace())
            std::fill(out.begin(), out.begin() + frames, 0.0f);
        // The empty asm with a memory clobber makes the compiler keep the writes to e and out, so
        // the work being timed is not optimized away.
        asm volatile("" : : "r"(&e), "r"(out.data()) : "memory");
    }
    return threadCpuSeconds() - start;
}

} // namespace zorvhost
