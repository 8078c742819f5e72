// The provider behind alerts and dialogs, chosen at run time.
//
//  - A scripted provider (CMacScriptedServices) for tests and headless runs:
//    records every call and answers from a queue that its owner fills.
//  - When the environment variable ZORV_DIALOG_ANSWERS is set (the
//    command-line host sets it from its --answer options, since a plug-in
//    bundle cannot see the host's own provider), a process-wide scripted
//    provider answers from its lines, one answer per line in call order, in
//    the form of CMacScriptedServices::pushAnswerText. It is read once, at the
//    first call that needs a provider, and each dialog it answers is also
//    written to stderr as one line.
//  - When DISPLAY is set and ZORV_HEADLESS is not: a desktop provider that
//    asks through the first dialog program on PATH of zenity, kdialog and
//    yad. With none of them, or when the one found fails, dialogs and alerts
//    are not shown: each dialog writes one line on stderr saying why (what
//    to install, or what the program said), and macUnshownDialogCount
//    moves, so that the editor's window (platform/gui) can say it too
//    (macUnshownDialogText).
//  - Otherwise nobody is asked: dialogs cancel, the resource alert answers
//    kMacAlertCancelButton, stop alerts only go to stderr.
//
// Whatever the provider, every alert is also written to stderr as one line
// (by macalerts.cpp, before the provider sees it).
#pragma once

#include "macos/macdialogs.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The button number that means cancel in the resource alert (its third button).
constexpr int kMacAlertCancelButton = 3;

class IMacServices
{
public:
    virtual ~IMacServices() = default;

    // Stop alert with one OK button; zero-terminated texts of at most 255
    // characters. The desktop provider shows it without waiting, and neither
    // it nor the environment's fallback allocates on this path: the alert may
    // come from the memory guard, inside a failing allocation, on any thread.
    virtual void stopAlert(const char* strTitle, const char* strText) = 0;
    // Alert with up to three buttons; returns the 1-based number pressed.
    virtual int resourceAlert(int nAlertId, const std::string& strTitle, const std::string& strText,
                              const std::vector<std::string>& buttons) = 0;
    virtual MacOpenReply chooseFile(const MacOpenDialogOptions& options) = 0;
    virtual MacSaveReply putFile(const MacSaveDialogOptions& options) = 0;
    // Told about every whole-file write (type and creator have no place on
    // this file system; the scripted provider records them).
    virtual void fileWritten(const std::string& /*strPath*/, uint32_t /*nFileType*/,
                             uint32_t /*nCreator*/, int16_t /*nScript*/, int /*nResult*/) {}
};

// The provider in use: the one installed with macSetServices, or else the one
// the environment selects (see above), chosen on each call.
IMacServices& macServices();

// Installs a provider for the whole process (not owned; keep it alive until
// it is removed). Null returns to the environment's choice.
void macSetServices(IMacServices* ptrServices);
// The provider installed with macSetServices, or null.
IMacServices* macInstalledServices();

// Which provider the environment selects: "script", "desktop", "no-program"
// (a display but no dialog program) or "none".
const char* macEnvironmentProviderName();
// The dialog program a desktop provider would run ("zenity", "kdialog",
// "yad"), or null when PATH has none of them.
const char* macDesktopDialogProgram();

// How many dialogs and alerts could not be shown on the display for want of
// a dialog program, since the process started. A user action that moves it
// had something to ask that the user never saw.
uint32_t macUnshownDialogCount();
// What to tell the user when no dialog program was found: lines separated
// by '\n', what to install.
const char* macMissingDialogProgramText();
// What to tell the user about the last dialog that could not be shown, in
// the same form: what to install when no dialog program was found, or which
// one failed and why (it could not open the display, say).
std::string macUnshownDialogText();

// ---------------------------------------------------------------------------
// Scripted provider.

struct MacScriptAnswer
{
    enum Kind { kCancel, kNoItem, kPath } kind = kCancel;
    std::string path;   // kPath: the chosen file (open) or the full target path (save)
};

// One recorded call.
struct MacServiceCall
{
    enum Kind { kStopAlert, kResourceAlert, kOpenDialog, kSaveDialog, kFileWrite } kind = kStopAlert;
    std::string title;          // alert title, dialog window title
    std::string text;           // alert text, dialog message
    std::string clientName;     // dialogs
    uint32_t preferenceKey = 0; // dialogs
    std::string defaultName;    // save dialog
    std::vector<std::string> filterExtensions; // open dialog
    uint32_t fileType = 0;      // save dialog, file write
    uint32_t creator = 0;       // save dialog, file write
    int16_t script = 0;         // file write
    int alertId = 0;            // resource alert
    std::string path;           // file write target; the answered path of a dialog
    int result = 0;             // alert button answered; file write result; dialog: (int)MacDialogOutcome
};

class CMacScriptedServices : public IMacServices
{
public:
    // Dialog answers are used in call order by open and save dialogs alike;
    // an empty queue cancels. For a save dialog a path answer is split into
    // folder (everything before the last '/', "." when there is none) and
    // chosen name.
    void pushCancel();
    void pushNoItem();
    void pushPath(const std::string& strPath);
    // Resource-alert answers in call order; an empty queue answers kMacAlertCancelButton.
    void pushAlertButton(int nButton);

    // Parses one command-line answer: "cancel", "no-item", "button:N" (an
    // alert button), anything else is a path. False (nothing queued) for an
    // empty text or a malformed "button:".
    bool pushAnswerText(const std::string& strAnswer);

    // Parses every line of a text with pushAnswerText (empty lines skipped);
    // returns the number of answers queued.
    int pushAnswerLines(const std::string& strLines);

    std::vector<MacServiceCall> calls() const;
    size_t pendingAnswers() const;
    void clearCalls();
    // Also write every dialog and its answer to stderr as one line.
    void setEchoToStderr(bool bEcho) { m_bEcho = bEcho; }

    void stopAlert(const char* strTitle, const char* strText) override;
    int resourceAlert(int nAlertId, const std::string& strTitle, const std::string& strText,
                      const std::vector<std::string>& buttons) override;
    MacOpenReply chooseFile(const MacOpenDialogOptions& options) override;
    MacSaveReply putFile(const MacSaveDialogOptions& options) override;
    void fileWritten(const std::string& strPath, uint32_t nFileType, uint32_t nCreator,
                     int16_t nScript, int nResult) override;

private:
    void pushAnswer(const MacScriptAnswer& answer);
    MacScriptAnswer popAnswer();

    mutable std::mutex m_mutex;
    std::deque<MacScriptAnswer> m_answers;
    std::deque<int> m_alertButtons;
    std::vector<MacServiceCall> m_calls;
    bool m_bEcho = false;
};

// Installs a provider for the lifetime of this object and restores the
// previous one after (tests).
class CMacServicesScope
{
public:
    explicit CMacServicesScope(IMacServices& services);
    ~CMacServicesScope();
    CMacServicesScope(const CMacServicesScope&) = delete;
    CMacServicesScope& operator=(const CMacServicesScope&) = delete;

private:
    IMacServices* m_ptrPrevious;
};
