// Open (choose-file) and save (put-file) dialogs with their object filters.
//
// Dialogs run modally through the current services provider (macservices.h):
// scripted answers in tests and headless runs, zenity, kdialog or yad on a
// desktop (or a word on stderr and in the editor's window when none is
// installed), and plain cancel when nobody can be asked. Call them from the user-interface thread.
#pragma once

#include "macos/macfiles.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Object filters: which items a dialog shows.

// What the dialog asks the filter about.
enum class MacNavItemKind
{
    kFolder,    // a folder: always shown, so the user can browse
    kFile,      // a file reference: shown when its extension matches
    kOther,     // anything else (a lookup that failed, a device, a missing item): not shown
};

struct MacNavItem
{
    MacNavItemKind kind = MacNavItemKind::kOther;
    std::string path;
};

// The item for a path as the file system sees it now (folder, regular file, other).
MacNavItem macNavItemForPath(const std::string& strPath);

// A filter: the extensions shown (without the dot, compared ignoring ASCII
// case). An empty list shows every file.
struct MacObjectFilter
{
    std::string description;              // e.g. "QJ717 files"
    std::vector<std::string> extensions;  // e.g. {"717"}
};

// The extension of a file name: the text after the last '.', when that dot is
// neither the name's first nor its last character. "x.717.bak" gives "bak",
// "x" and ".717" give none. False when there is none.
bool macFileExtension(const std::string& strPath, std::string& strExtension);

// True when the item passes the filter: folders always; a file when its
// extension equals one of the filter's ignoring case; everything else never.
bool macObjectFilterAccepts(const MacObjectFilter& filter, const MacNavItem& item);

// The filters of the system's dialogs.
const MacObjectFilter& macFilter717();       // QJ717 banks and patches: "717"
const MacObjectFilter& macFilter838();       // ZF838 kits: "838"
const MacObjectFilter& macFilterWavAiff();   // audio files: "aif", "aiff" and "wav"

// The filter procedures by the names the engines use (item of any kind).
bool navFilterProc717(const MacNavItem& item);
bool navFilterProcWavAiff(const MacNavItem& item);

// ---------------------------------------------------------------------------
// Dialogs.

// How a dialog ended. The three cases stay distinct: a reply that is valid but
// holds no item is not a cancel (the sampler's sample loading reports it).
enum class MacDialogOutcome
{
    kCancel,    // cancelled, no reply, or an invalid reply
    kNoItem,    // a valid reply whose selection holds no item
    kFile,      // a valid reply with an item
};

struct MacOpenDialogOptions
{
    std::string clientName = "QJ717";
    std::string windowTitle;
    std::string message;
    uint32_t preferenceKey = 0;   // 2 banks and patches, 1 samples
    MacObjectFilter filter;       // empty list: every file
};

struct MacOpenReply
{
    MacDialogOutcome outcome = MacDialogOutcome::kCancel;
    MacFileSpec file;             // the chosen file when outcome is kFile
};

// Runs a choose-file dialog (single selection).
MacOpenReply macChooseFileDialog(const MacOpenDialogOptions& options);

struct MacSaveDialogOptions
{
    std::string clientName = "QJ717";
    std::string windowTitle;
    std::string message;
    uint32_t preferenceKey = 0;
    std::string defaultName;                  // e.g. "bank.717"
    uint32_t fileType = macFourCC("????");    // e.g. macFourCC("Q717")
    uint32_t creator = macFourCC("????");
};

struct MacSaveReply
{
    MacDialogOutcome outcome = MacDialogOutcome::kCancel;
    MacFileSpec folder;           // the chosen folder (its path may be empty for kNoItem)
    std::string fileName;         // the chosen file name
    int16_t script = 0;           // script code of the name (0: Roman); passed on to the write
};

// Runs a put-file dialog.
MacSaveReply macPutFileDialog(const MacSaveDialogOptions& options);

// Resolves a save reply's selection to its folder: 0 and the folder's
// specification, kMacParamErr when the reply holds no folder, kMacDirNFErr when
// the folder does not exist. The caller returns an error unchanged.
int macReplyFolderSpec(const MacSaveReply& reply, MacFileSpec& folder);

// Resolves a save reply to the target file's specification
// (macReplyFolderSpec, then macMakeFileSpec with the chosen name).
int macReplyFileSpec(const MacSaveReply& reply, MacFileSpec& file);
