#include "macos/macalerts.h"
#include "macos/macservices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string textFromPascal(const unsigned char* pstr)
{
    if (!pstr)
        return std::string();
    // The length byte counts exactly the characters that follow.
    return std::string(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
}

// stderr is read line by line by hosts and logs, so the alert must stay on one.
std::string oneLine(const std::string& str)
{
    std::string out = str;
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return out;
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

} // namespace

void macStopAlert(const unsigned char* pstrTitle, const unsigned char* pstrText)
{
    const std::string title = textFromPascal(pstrTitle);
    const std::string text = textFromPascal(pstrText);
    std::fprintf(stderr, "[alert] %s: %s\n", oneLine(title).c_str(), oneLine(text).c_str());
    std::fflush(stderr);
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
