// zf838kit: builds a ZF838 kit file (".838") from audio files.
//
//   zf838kit OUT.838 [--pad N=FILE ...] [--param I=V ...]
//   zf838kit --demo-midi OUT.mid
//
// N is the pad number 1 to 16 (note 35 + N), FILE a 16-bit mono WAV or AIFF
// file; I a parameter index 0 to 419 and V its normalised value. The file
// loads into ZF838 as a kit file or as a host's chunk (zorvhost --chunk-in).
#include "ZF838/zf838kitbuilder.h"
#include "ZF838/zf838parameters.h"
#include "ZF838/zf838synth.h"
#include "tools/common/audiofileinfo.h"
#include "tools/common/boundedfile.h"
#include "tools/common/numbertext.h"
#include "tools/common/midifilewriter.h"
#include "tools/common/safefilewriter.h"
#include "macos/macalerts.h"
#include "tools/common/toolfailure.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage:\n"
    "  zf838kit OUT.838 [--pad N=FILE ...] [--param INDEX=VALUE ...]\n"
    "  zf838kit --demo-midi OUT.mid\n"
    "Builds a ZF838 kit file. Pad N (1-16) plays FILE, a 16-bit mono WAV or AIFF file,\n"
    "on MIDI note 35+N. --param sets one of ZF838's parameters (INDEX 0-419) to a\n"
    "normalised VALUE from 0 to 1; a kit takes at least one --pad or --param.\n"
    "--demo-midi writes the demo's drum part.\n"
    "-f or --force replaces output files that are write-protected.\n";

using toolfailure::fail;
using toolfailure::usageError;

bool splitPair(const std::string& strArg, std::string& left, std::string& right)
{
    const size_t nEq = strArg.find('=');
    if (nEq == std::string::npos || nEq == 0 || nEq + 1 == strArg.size())
        return false;
    left = strArg.substr(0, nEq);
    right = strArg.substr(nEq + 1);
    return true;
}

bool parseIndex(const std::string& strText, long& nValue)
{
    int64_t n = 0;
    if (!parseWholeNumber(strText, n) || n < -1000000 || n > 1000000)
        return false;
    nValue = long(n);
    return true;
}

// Reads a pad's file and checks its shape before the drum machine sees it,
// so the message can say what is wrong with it. The drum machine reads a
// pad's file itself, by its name, and only a regular file: a stream (a pipe,
// a FIFO, a character device) can be read once only, so its bytes, read
// here as qj717bank reads a zone's, go to the drum machine as an in-memory
// file under the stream's name.
void readPadFile(zf838::KitPad& pad)
{
    const std::string strPath = pad.path;
    toolfailure::setWorkingOn(strPath);
    std::vector<uint8_t> bytes;
    std::string strReason;
    if (!readBoundedFile(strPath, kMaxSampleFileBytes, "a sample file", bytes, strReason))
        fail("cannot read " + strPath + ": " + strReason);
    const AudioFileInfo info = readAudioFileInfo(bytes.data(), bytes.size());
    if (info.bTruncated)
        fail(strPath + ": " + describeAudioFile(info));
    if (info.strContainer.empty() || info.nBits != 16 || info.bFloat || info.bCompressed || info.nChannels != 1)
        fail(strPath + ": " + describeAudioFile(info) + "; a ZF838 pad takes a 16-bit mono WAV or AIFF file");
    struct stat st;
    if (::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return;
    // Closed with the process, which is what ends its use.
    const int fd = ::memfd_create("zf838kit-pad", MFD_CLOEXEC);
    if (fd < 0)
        fail("cannot read " + strPath + ": no room to hold it in memory (" + std::strerror(errno) + ")");
    for (size_t nDone = 0; nDone < bytes.size();)
    {
        const ssize_t n = ::write(fd, bytes.data() + nDone, bytes.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot read " + strPath + ": no room to hold it in memory (" +
                 (n < 0 ? std::strerror(errno) : "nothing written") + ")");
        nDone += size_t(n);
    }
    pad.shownAs = strPath;
    pad.path = "/proc/self/fd/" + std::to_string(fd);
}

// A kit travels as one VST chunk, whose size is a 32-bit signed count: its
// pads' samples together must fit in it. Told before a byte of sample data
// is read, from what the files' headers declare, instead of after minutes of
// loading as a save that fails.
void refuseOverChunkLimit(const std::vector<zf838::KitPad>& pads)
{
    uint64_t nData = 0;
    for (const zf838::KitPad& p : pads)
    {
        // A file over its own limit is refused by its reader, naming that.
        struct stat st;
        if (::stat(p.path.c_str(), &st) == 0 && uint64_t(st.st_size) > kMaxSampleFileBytes)
            return;
        nData += declaredSampleDataBytes(p.path);
    }
    const uint64_t nFixed = zf838::kKitPadsOffset + zf838::kKitTagSize + uint64_t(zf838::kNumPads) * zf838::kKitRecordFixed;
    if (nData + nFixed > kMaxChunkFileBytes)
        fail("the kit's " + std::to_string(pads.size()) + " pads hold " + byteSizeText(nData) +
             " of sample data together, more than the " + exactSizeText(kMaxChunkFileBytes) +
             " a kit holds whole (it travels as one chunk); give fewer or shorter samples");
}

// The demo's drum part: eight bars at 120 BPM on the first six pads (kick,
// snare, closed hat, open hat, clap, tom), so it lines up with the sampler's
// demo piece.
int writeDemoMidi(const char* strPath)
{
    enum { kKick, kSnare, kClosedHat, kOpenHat, kClap, kTom };
    auto pad = [](int n) { return zf838::kFirstPadNote + n; };
    std::vector<MidiFileEvent> ev;
    for (uint32_t bar = 0; bar < 8; ++bar)
    {
        const uint32_t b = bar * 1920;
        for (uint32_t step = 0; step < 16; ++step)
        {
            const uint32_t t = b + step * 120;
            if (step % 4 == 0 || step == 10)
                addMidiNote(ev, 0, t, 100, pad(kKick), step == 0 ? 120 : 105);
            if (step == 4 || step == 12)
                addMidiNote(ev, 0, t, 100, pad(bar >= 4 ? kClap : kSnare), 110);
            if (step % 2 == 0 && step != 14)
                addMidiNote(ev, 0, t, 60, pad(kClosedHat), step % 4 == 0 ? 90 : 65);
            if (step == 14)
                addMidiNote(ev, 0, t, 200, pad(kOpenHat), 80);
        }
        if (bar % 4 == 3)
            for (uint32_t k = 0; k < 3; ++k)
                addMidiNote(ev, 0, b + 1440 + k * 160, 120, pad(kTom), 90 + 10 * (int)k);
    }
    std::string strError;
    if (!writeMidiFile(strPath, ev, 120.0, &strError))
        fail(strError);
    std::printf("%s: drum part written\n", strPath);
    return 0;
}

int run(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    std::string strOut, strDemoMidi;
    std::vector<zf838::KitPad> pads;
    std::vector<zf838::KitParameter> params;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '-')
        {
            if (!strOut.empty())
                usageError("unexpected argument '" + a + "' (the kit file is " + strOut + ")");
            strOut = a;
            continue;
        }
        if (a != "--pad" && a != "--param" && a != "--demo-midi")
            usageError("unknown option '" + a + "'");
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            usageError(a + " wants a value");
        const std::string v = argv[++i];
        std::string l, r;
        long n = 0;
        if (a == "--demo-midi")
        {
            if (!strDemoMidi.empty())
                usageError("--demo-midi is given twice (it takes one value)");
            strDemoMidi = v;
        }
        else if (a == "--pad")
        {
            if (!splitPair(v, l, r) || !parseIndex(l, n))
                usageError("--pad wants N=FILE, not '" + v + "'");
            if (n < 1 || n > zf838::kNumPads)
                usageError("--pad " + v + ": there is no pad " + l + " (pads are 1 to 16)");
            for (const zf838::KitPad& p : pads)
                if (p.nPad == n - 1)
                    usageError("--pad " + l + " is given twice");
            pads.push_back({(int)n - 1, r});
        }
        else
        {
            if (!splitPair(v, l, r) || !parseIndex(l, n))
                usageError("--param wants INDEX=VALUE, not '" + v + "'");
            if (n < 0 || n >= zf838::kNumParameters)
                usageError("--param " + v + ": there is no parameter " + l + " (ZF838's are 0 to " +
                           std::to_string(zf838::kNumParameters - 1) + ")");
            double fValue = 0.0;
            if (!parseDecimalNumber(r, fValue) || !(fValue >= 0.0 && fValue <= 1.0))
                usageError("--param " + v + ": the value must be a number from 0 to 1");
            for (const zf838::KitParameter& p : params)
                if (p.nIndex == n)
                    usageError("--param " + l + " is given twice");
            params.push_back({(int)n, (float)fValue});
        }
    }
    if (!strDemoMidi.empty())
    {
        if (!strOut.empty() || !pads.empty() || !params.empty())
            usageError("--demo-midi takes no kit file, --pad or --param");
        return writeDemoMidi(strDemoMidi.c_str());
    }
    if (strOut.empty())
        usageError("no kit file given");
    // Someone asking for help, not naming a kit: an empty kit called "help"
    // is never what was meant.
    if (strOut == "help")
        usageError("'help' is not taken as a kit file name");
    // A word alone ("demo", a mistyped option) is not a request for a kit
    // that plays nothing: a kit holds at least one pad or parameter.
    if (pads.empty() && params.empty())
        usageError("nothing to put in the kit '" + strOut + "': give --pad N=FILE or --param INDEX=VALUE");

    std::vector<std::string> inputs;
    for (const zf838::KitPad& p : pads)
        inputs.push_back(p.path);
    if (const std::string* strSame = sameFileAs(strOut, inputs))
        fail("cannot write " + strOut + ": it is the sample file " + *strSame + " (give the kit another name)");
    refuseOverChunkLimit(pads);
    for (zf838::KitPad& p : pads)
        readPadFile(p);
    toolfailure::setWorkingOn(pads.empty() ? std::string("the kit") : "the pads' files");
    std::vector<unsigned char> kit;
    std::string error;
    if (!zf838::buildKit(pads, params, kit, error))
    {
        // A pad refused a file whose header looked right: its result word
        // ("Bad File!") says no more than that, also when memory ran out.
        if (error.rfind("not enough memory", 0) == 0)
            fail(error);
        for (const zf838::KitPad& p : pads)
        {
            const std::string& strNamed = p.shownAs.empty() ? p.path : p.shownAs;
            if (error.rfind(strNamed + ": ", 0) == 0)
                fail(toolfailure::memoryRanOut() ? "not enough memory to load " + strNamed
                                                 : strNamed + ": a 16-bit mono file that cannot be read (damaged, or "
                                                              "no samples)");
        }
        fail(toolfailure::memoryRanOut() ? std::string("not enough memory to build the kit") : error);
    }
    if (!writeFileSafely(strOut, kit.data(), kit.size(), error))
        fail(error);
    std::printf("%s: %zu bytes\n", strOut.c_str(), kit.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    argc = takeForceOption(argc, argv);
    // The instrument's alerts (out of memory) are told in the tool's own
    // one line instead.
    macSetAlertsOnStderr(false);
    return toolfailure::runTool("zf838kit", "the kit", run, argc, argv);
}
