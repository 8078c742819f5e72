#include <atomic>
#include "macos/macalerts.h"
#include "macos/macservices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The counted characters of a length-prefixed string as a zero-terminated
// text. The alert path allocates nothing: it may run inside a failing
// allocation (the memory guard's alert).
void textFromPascal(const unsigned char* pstr, char (&out)[256])
{
    const size_t n = pstr ? pstr[0] : 0;
    if (n)
        std::memcpy(out, pstr + 1, n);
    out[n] = 0;
}

// stderr is read line by line by hosts and logs, so the alert must stay on one.
void oneLine(const char* str, char (&out)[256])
{
    size_t i = 0;
    for (; str[i] && i < 255; ++i)
        out[i] = (str[i] == '\n' || str[i] == '\r' || str[i] == '\t') ? ' ' : str[i];
    out[i] = 0;
}

struct ResourceAlert
{
    int id;
    const char* title;
    const char* text;
    std::vector<std::string> buttons;
};

// The bundle's alerts. 128: a patch file is about to land on a timbre whose
// key map already holds samples; button 1 replaces, 2 loads into the first
// synth patch without samples, 3 cancels.
const ResourceAlert* findResourceAlert(int nId)
{
    static const ResourceAlert alerts[] = {
        {128, "Load Patch",
         "The current timbre already has a key map with samples. Replace it, load the patch "
         "into the first synth patch without samples, or cancel?",
         {"Replace", "Load into Empty Patch", "Cancel"}},
    };
    for (const ResourceAlert& a : alerts)
        if (a.id == nId)
            return &a;
    return nullptr;
}

std::atomic<bool> g_bAlertsOnStderr{true};

} // namespace

void macSetAlertsOnStderr(bool bOn)
{
    g_bAlertsOnStderr.store(bOn);
}

void macStopAlert(const unsigned char* pstrTitle, const unsigned char* pstrText)
{
    char title[256];
    char text[256];
    textFromPascal(pstrTitle, title);
    textFromPascal(pstrText, text);
    char titleLine[256];
    char textLine[256];
    oneLine(title, titleLine);
    oneLine(text, textLine);
    if (g_bAlertsOnStderr.load())
    {
        std::fprintf(stderr, "[alert] %s: %s\n", titleLine, textLine);
        std::fflush(stderr);
    }
    macServices().stopAlert(title, text);
}

void macStopAlertC(const char* strTitle, const char* strText)
{
    unsigned char title[256];
    unsigned char text[256];
    const size_t nTitle = strTitle ? std::min<size_t>(std::strlen(strTitle), 255) : 0;
    const size_t nText = strText ? std::min<size_t>(std::strlen(strText), 255) : 0;
    title[0] = static_cast<unsigned char>(nTitle);
    text[0] = static_cast<unsigned char>(nText);
    if (nTitle)
        std::memcpy(title + 1, strTitle, nTitle);
    if (nText)
        std::memcpy(text + 1, strText, nText);
    macStopAlert(title, text);
}

int macResourceAlert(int nAlertId)
{
    const ResourceAlert* ptrAlert = findResourceAlert(nAlertId);
    if (!ptrAlert)
    {
        // A missing resource shows nothing; the caller sees cancel.
        std::fprintf(stderr, "[alert %d] no such alert\n", nAlertId);
        std::fflush(stderr);
        return kMacAlertCancelButton;
    }
    std::fprintf(stderr, "[alert %d] %s: %s\n", nAlertId, ptrAlert->title, ptrAlert->text);
    std::fflush(stderr);
    return macServices().resourceAlert(nAlertId, ptrAlert->title, ptrAlert->text, ptrAlert->buttons);
}
