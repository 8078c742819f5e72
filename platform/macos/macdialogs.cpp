/*
 * Classifies paths for the file dialogs, finds file extensions and decides which items an object
 * filter shows; each shared filter is built once and handed out by reference. The dialog wrappers
 * ask the current services provider and then tidy its reply so callers can rely on it. An open
 * reply that claims a file but has an empty path becomes kNoItem, and any outcome other than kFile
 * has its file cleared. A cancelled save has its folder and name cleared. Save replies are then
 * resolved in two steps: macReplyFolderSpec checks that the folder exists, and macReplyFileSpec
 * adds the chosen name through macMakeFileSpec.
 */
#include "macos/macdialogs.h"
#include "macos/macservices.h"

#include <sys/stat.h>

MacNavItem macNavItemForPath(const std::string& strPath)
{
    MacNavItem item;
    item.path = strPath;
    struct stat st;
    // stat follows symbolic links, so a link to a folder is classed as a folder; an empty path or
    // a failed lookup gives kOther.
    if (strPath.empty() || ::stat(strPath.c_str(), &st) != 0)
        item.kind = MacNavItemKind::kOther;
    else if (S_ISDIR(st.st_mode))
        item.kind = MacNavItemKind::kFolder;
    else if (S_ISREG(st.st_mode))
        item.kind = MacNavItemKind::kFile;
    else
        item.kind = MacNavItemKind::kOther;
    return item;
}

bool macFileExtension(const std::string& strPath, std::string& strExtension)
{
    strExtension.clear();
    // Only the last component is searched, so "a.b/c" has no extension.
    const size_t nSlash = strPath.rfind('/');
    const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    const size_t nDot = strName.rfind('.');
    // A leading dot marks a hidden file, not an extension; a trailing one has none.
    if (nDot == std::string::npos || nDot == 0 || nDot + 1 == strName.size())
        return false;
    strExtension = strName.substr(nDot + 1);
    return true;
}

namespace
{

// Only A to Z are folded; bytes above 0x7F are compared as they are.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

} // namespace

bool macObjectFilterAccepts(const MacObjectFilter& filter, const MacNavItem& item)
{
    switch (item.kind)
    {
    case MacNavItemKind::kFolder:
        return true;
    case MacNavItemKind::kFile:
    {
        // An empty list accepts every file, even one with no extension.
        if (filter.extensions.empty())
            return true;
        std::string strExtension;
        // A file without an extension never passes a non-empty filter.
        if (!macFileExtension(item.path, strExtension))
            return false;
        for (const std::string& strWanted : filter.extensions)
            if (equalIgnoringAsciiCase(strExtension, strWanted))
                return true;
        return false;
    }
    default:
        return false;
    }
}

const MacObjectFilter& macFilter717()
{
    // A function-local static is built on the first call and lives for the whole process, so the
    // returned reference stays valid.
    static const MacObjectFilter filter{"QJ717 files", {"717"}};
    return filter;
}

const MacObjectFilter& macFilter838()
{
    static const MacObjectFilter filter{"ZF838 kits", {"838"}};
    return filter;
}

const MacObjectFilter& macFilterWavAiff()
{
    static const MacObjectFilter filter{"Audio files", {"aif", "aiff", "wav"}};
    return filter;
}

bool navFilterProc717(const MacNavItem& item)
{
    return macObjectFilterAccepts(macFilter717(), item);
}

bool navFilterProcWavAiff(const MacNavItem& item)
{
    return macObjectFilterAccepts(macFilterWavAiff(), item);
}

MacOpenReply macChooseFileDialog(const MacOpenDialogOptions& options)
{
    MacOpenReply reply = macServices().chooseFile(options);
    // For example, a provider answer of kFile with path "" becomes kNoItem, and the file is then
    // cleared.
    if (reply.outcome == MacDialogOutcome::kFile && reply.file.path.empty())
        reply.outcome = MacDialogOutcome::kNoItem;
    if (reply.outcome != MacDialogOutcome::kFile)
        reply.file = MacFileSpec();
    return reply;
}

MacSaveReply macPutFileDialog(const MacSaveDialogOptions& options)
{
    MacSaveReply reply = macServices().putFile(options);
    // Only kCancel is cleared; a kNoItem reply keeps whatever folder the provider returned.
    if (reply.outcome == MacDialogOutcome::kCancel)
    {
        reply.folder = MacFileSpec();
        reply.fileName.clear();
    }
    return reply;
}

int macReplyFolderSpec(const MacSaveReply& reply, MacFileSpec& folder)
{
    // A kNoItem reply also gives kMacParamErr, because its outcome is not kFile.
    if (reply.outcome != MacDialogOutcome::kFile || reply.folder.path.empty())
        return kMacParamErr;
    if (!macIsFolder(reply.folder.path))
        return kMacDirNFErr;
    // The folder spec is rebuilt from the path, so its name is the cut display name.
    folder = macFileSpecFromPath(reply.folder.path);
    return kMacNoErr;
}

int macReplyFileSpec(const MacSaveReply& reply, MacFileSpec& file)
{
    MacFileSpec folder;
    const int nError = macReplyFolderSpec(reply, folder);
    if (nError != kMacNoErr)
        return nError;
    // macMakeFileSpec checks the folder again and validates the name, then returns its own code
    // unchanged.
    return macMakeFileSpec(folder, reply.fileName, file);
}
