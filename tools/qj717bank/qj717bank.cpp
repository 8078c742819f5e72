// qj717bank: builds a QJ717 bank file (".717") from WAV or AIFF files and key
// zones with the instrument's own engine, so samples reach a running QJ717
// the way a user's saved work does (as a bank chunk or file).
//
//   qj717bank --out FILE.717 [--zone FILE:KEYMAP:LOW:HIGH:ROOT[:MODE]] ... [--param INDEX=VALUE] ...
//   qj717bank --demo DIR
//   qj717bank --load DIR
//
// A zone plays FILE (a 16-bit WAV or AIFF file, mono or stereo) on key map
// KEYMAP (0-15, played on MIDI channel KEYMAP + 1) from note LOW to HIGH with
// ROOT as the note of the sample's own pitch; MODE is the play mode 0-4
// (default 4, Loop/Cont, looping the whole sample). Parameters are QJ717's
// 705 indices, values normalised 0 to 1.
// --demo writes DIR/demo.717 and DIR/demo.mid: four parts on sounds it
// generates itself, to hear the instrument end to end. --load writes
// DIR/load.717 and DIR/load.mid: all 16 timbres at 32 voices, for
// zorvhost bench.
#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "tools/common/audiofileinfo.h"
#include "tools/common/boundedfile.h"
#include "tools/common/numbertext.h"
#include "tools/common/midifilewriter.h"
#include "tools/common/safefilewriter.h"
#include "macos/macalerts.h"
#include "tools/common/toolfailure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

using namespace qj717;

namespace
{
class ToolHost : public CZorvAudioPluginHost
{
public:
    int getCurrentEditTimbre() override { return 0; }
};

const char* const kUsage =
    "usage:\n"
    "  qj717bank --out FILE.717 [--zone FILE:KEYMAP:LOW:HIGH:ROOT[:MODE] ...] [--param INDEX=VALUE ...]\n"
    "  qj717bank --demo DIR\n"
    "  qj717bank --load DIR\n"
    "Builds a QJ717 bank file. A zone plays FILE, a 16-bit WAV or AIFF file (mono or stereo),\n"
    "on key map KEYMAP (0-15; key map N plays on MIDI channel N+1) from note LOW to HIGH\n"
    "(0-127), ROOT being the note of the file's own pitch; MODE is the play mode 0-4\n"
    "(default 4, looping the whole file). --param sets one of QJ717's parameters\n"
    "(INDEX 0-704) to a normalised VALUE from 0 to 1.\n"
    "--demo writes DIR/demo.717 and DIR/demo.mid, the demo piece on sounds made here;\n"
    "--load writes DIR/load.717 and DIR/load.mid, the full load for zorvhost bench.\n"
    "-f or --force replaces output files that are write-protected.\n";

using toolfailure::fail;
using toolfailure::usageError;

std::vector<unsigned char> wavImage(const std::vector<int16_t>& samples, int nChannels, int nRate)
{
    // Sized once and filled by index: growing it byte by byte makes GCC 12
    // warn (wrongly) of writes past its end.
    const uint32_t nData = (uint32_t)(samples.size() * 2);
    std::vector<unsigned char> w(44 + size_t(nData));
    size_t at = 0;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w[at++] = (unsigned char)(v >> (8 * i)); };
    auto put16 = [&](uint16_t v) { w[at++] = (unsigned char)v; w[at++] = (unsigned char)(v >> 8); };
    auto tag = [&](const char* s) { for (int i = 0; i < 4; i++) w[at++] = (unsigned char)s[i]; };
    tag("RIFF"); put32(36 + nData); tag("WAVE"); tag("fmt "); put32(16);
    put16(1); put16((uint16_t)nChannels); put32((uint32_t)nRate); put32((uint32_t)(nRate * nChannels * 2));
    put16((uint16_t)(nChannels * 2)); put16(16); tag("data"); put32(nData);
    for (int16_t s : samples)
        put16((uint16_t)s);
    return w;
}

class BankBuilder
{
public:
    BankBuilder() : m_synth(&m_host)
    {
        if (m_synth.init(44100, 512) != 0 || m_synth.reset(44100, 512) != 0)
            fail("the engine could not start");
        // Stored patches take what the bank says, not what protection keeps.
        m_synth.getPatchManager()->setMemoryProtectionMode(false);
    }

    void addZone(const std::vector<unsigned char>& image, const std::string& strName, int nKeyMap, int nLow,
                 int nHigh, int nRoot, int nMode)
    {
        CZorvAudioPluginSampleManager* sm = m_synth.getSampleManager();
        int nID = -1;
        if (sm->load(nID, image.data(), image.size(), strName.c_str(), kAudioFileFormatWAV) != 0)
        {
            nID = -1;
            if (sm->load(nID, image.data(), image.size(), strName.c_str(), kAudioFileFormatAIFF) != 0)
            {
                const AudioFileInfo info = readAudioFileInfo(image.data(), image.size());
                if (toolfailure::memoryRanOut())
                    fail("not enough memory to load " + strName);
                if (info.bTruncated)
                    fail(strName + ": " + describeAudioFile(info));
                const bool bShapeFits = info.nBits == 16 && !info.bFloat && !info.bCompressed &&
                                        (info.nChannels == 1 || info.nChannels == 2);
                fail(strName + ": " + describeAudioFile(info) +
                     (bShapeFits ? " that cannot be read (damaged, or no samples)"
                                 : "; QJ717 takes 16-bit WAV or AIFF files, mono or stereo"));
            }
        }
        sm->setRootNote(nID, nRoot);
        sm->setPlayMode(nID, (ePlayMode)nMode);
        const PLAYBACKINFO* p = sm->getSampleInfo(nID);
        sm->setLoopEnd(nID, p->dwEndOffset);
        sm->setLoopStart(nID, 0);
        CZorvAudioPluginKeyMap* km = sm->getPtrKeyMap(nKeyMap);
        if (km == nullptr)
            km = sm->createKeyMap(nKeyMap);
        if (km == nullptr)
            fail("the engine could not make key map " + std::to_string(nKeyMap) + " (out of memory)");
        if (km->createZone(nID, nLow, nHigh, 0, 127) == nullptr)
            fail("--zone " + strName + ": key map " + std::to_string(nKeyMap) +
                 " already has zones covering notes " + std::to_string(nLow) + " to " + std::to_string(nHigh));
    }

    // The index and value are checked where they enter (the command line).
    void setParameter(int nIndex, float fValue)
    {
        m_synth.getPatchManager()->setVSTparameter(nIndex, fValue, 0);
        m_synth.cookParameters(false);
    }

    // The bank's bytes besides its samples' records: the multis and patches.
    uint64_t patchBytes() { return m_synth.getPatchManager()->getSizeBank(); }

    // The bank file's bytes.
    std::vector<unsigned char> bytes(const std::string& strPath)
    {
        uint32_t nLength = 0;
        unsigned char* ptrImage = m_synth.saveBank(nLength);
        if (ptrImage == nullptr)
            fail("cannot write " + strPath + ": the engine made no bank (out of memory)");
        return std::vector<unsigned char>(ptrImage, ptrImage + nLength);
    }

    void write(const std::string& strPath)
    {
        const std::vector<unsigned char> bank = bytes(strPath);
        std::string strError;
        if (!writeFileSafely(strPath, bank.data(), bank.size(), strError))
            fail(strError);
    }

private:
    ToolHost m_host;
    CZorvQJ717Synth m_synth;
};

// --- demo ---------------------------------------------------------------------

const int kRate = 44100;

int16_t clip16(double x)
{
    return (int16_t)std::lround(std::max(-32767.0, std::min(32767.0, x)));
}

// A bright electric-piano-like tone at C4 that settles into a loopable tail.
std::vector<int16_t> keysTone()
{
    const double f = 261.6255653;
    int n = kRate * 2;
    std::vector<int16_t> v((size_t)n);
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate;
        double bright = std::exp(-t * 3.0);
        double x = std::sin(2 * M_PI * f * t) + 0.5 * bright * std::sin(2 * M_PI * 2 * f * t) +
                   0.25 * bright * std::sin(2 * M_PI * 3 * f * t) + 0.1 * bright * std::sin(2 * M_PI * 5 * f * t);
        v[(size_t)i] = clip16(9000.0 * x);
    }
    return v;
}

// A square-ish bass at C2.
std::vector<int16_t> bassTone()
{
    const double f = 65.40639133;
    int n = kRate;
    std::vector<int16_t> v((size_t)n);
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate, x = 0;
        for (int h = 1; h <= 15; h += 2)
            x += std::sin(2 * M_PI * h * f * t) / h;
        v[(size_t)i] = clip16(14000.0 * x);
    }
    return v;
}

// Drum hits: a pitched-down sine kick and a noise snare (one-shots). A
// one-shot plays to its last sample, so each decays below hearing and then
// fades to exactly zero: a sample that ends while still audible ends in a
// click.
void fadeToSilence(std::vector<int16_t>& v, double fSeconds)
{
    const size_t nFade = std::min(v.size(), (size_t)(fSeconds * kRate));
    for (size_t i = 0; i < nFade; i++)
    {
        // Raised cosine from 1 down to 0 over the last nFade samples.
        const double g = 0.5 + 0.5 * std::cos(M_PI * (double)(i + 1) / (double)nFade);
        int16_t& x = v[v.size() - nFade + i];
        x = (int16_t)std::lround(x * g);
    }
}

std::vector<int16_t> kick()
{
    // exp(-9 t) is -70 dB at 0.9 s: the fade only tidies the last bit.
    int n = kRate * 9 / 10;
    std::vector<int16_t> v((size_t)n);
    double phase = 0;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate;
        phase += 2 * M_PI * (50.0 + 120.0 * std::exp(-t * 30.0)) / kRate;
        v[(size_t)i] = clip16(26000.0 * std::exp(-t * 9.0) * std::sin(phase));
    }
    fadeToSilence(v, 0.1);
    return v;
}

std::vector<int16_t> snare()
{
    // exp(-18 t) is -70 dB at 0.45 s.
    int n = kRate * 45 / 100;
    std::vector<int16_t> v((size_t)n);
    uint32_t r = 12345;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate;
        r = r * 1664525u + 1013904223u;
        double noise = ((double)(r >> 9) / (double)(1u << 23)) * 2.0 - 1.0;
        v[(size_t)i] = clip16(16000.0 * std::exp(-t * 18.0) * (noise + 0.6 * std::sin(2 * M_PI * 190.0 * t)));
    }
    fadeToSilence(v, 0.05);
    return v;
}

// A slowly beating stereo pad at A3, the halves detuned against each other.
std::vector<int16_t> padTone()
{
    const double f = 220.0;
    int n = kRate * 2;
    std::vector<int16_t> v((size_t)n * 2);
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate, l = 0, r = 0;
        for (int h = 1; h <= 6; h++)
        {
            l += std::sin(2 * M_PI * h * f * 1.002 * t) / (h * h);
            r += std::sin(2 * M_PI * h * f * 0.998 * t) / (h * h);
        }
        v[(size_t)i * 2] = clip16(9000.0 * l);
        v[(size_t)i * 2 + 1] = clip16(9000.0 * r);
    }
    return v;
}

// The folder --demo or --load writes into, made (with its parents) when
// missing; the folders made, innermost last, for removeFolders.
std::vector<std::string> makeFolder(const std::string& strDir)
{
    std::vector<std::string> made;
    std::error_code error;
    for (std::filesystem::path dir(strDir); !dir.empty() && dir != dir.parent_path(); dir = dir.parent_path())
    {
        // Only what surely is not there yet counts as made by us.
        if (std::filesystem::symlink_status(dir, error).type() != std::filesystem::file_type::not_found)
            break;
        made.insert(made.begin(), dir.string());
    }
    std::filesystem::create_directories(strDir, error);
    if (error)
        fail("cannot make the folder " + strDir + ": " + error.message());
    return made;
}

// Both files or neither: a MIDI file that cannot be written (a folder of
// that name, say) must not cost the user the bank already there. The
// folder is made only now, when all is built, and a folder made for files
// that were not written goes again (it is empty: nothing else is in it).
void writeBankAndMidi(const std::string& strDir, const std::string& strBank, const std::vector<unsigned char>& bank,
                      const std::string& strMidi, const std::vector<unsigned char>& midi)
{
    const std::vector<std::string> made = makeFolder(strDir);
    std::string strError;
    if (!writeFilesSafely({{strBank, bank.data(), bank.size()}, {strMidi, midi.data(), midi.size()}}, strError))
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
        fail(strError);
    }
}

void buildDemo(const std::string& strDir)
{
    BankBuilder bank;
    // Timbre t plays synth patch t, key map t, on MIDI channel t + 1.
    bank.addZone(wavImage(keysTone(), 1, kRate), "keys", 0, 0, 127, 60, kPlayModeLoopCont);
    bank.addZone(wavImage(bassTone(), 1, kRate), "bass", 1, 0, 127, 36, kPlayModeLoopCut);
    bank.addZone(wavImage(kick(), 1, kRate), "kick", 2, 36, 36, 36, kPlayModeOneShotEnd);
    bank.addZone(wavImage(snare(), 1, kRate), "snare", 2, 38, 38, 38, kPlayModeOneShotEnd);
    bank.addZone(wavImage(padTone(), 2, kRate), "pad", 3, 0, 127, 57, kPlayModeLoopCont);

    auto synthParam = [](int t, int k) { return kFirstSynthParam + kNumSynthParams * t + k; };
    // Keys: a low-pass that follows the keyboard, a soft release.
    bank.setParameter(synthParam(0, kSynthVCFType), 0.1f);
    bank.setParameter(synthParam(0, kSynthVCFCut), 0.55f);
    bank.setParameter(synthParam(0, kSynthVCFKey), 0.8f);
    bank.setParameter(synthParam(0, kSynthEG1Decy), 0.2f);
    bank.setParameter(synthParam(0, kSynthEG1Sust), 0.6f);
    bank.setParameter(synthParam(0, kSynthEG1Rels), 0.12f);
    // Bass: a resonant 24 dB low-pass swept by its envelope.
    bank.setParameter(synthParam(1, kSynthVCFType), 0.5f);
    bank.setParameter(synthParam(1, kSynthVCFCut), 0.35f);
    bank.setParameter(synthParam(1, kSynthVCFQ), 0.45f);
    bank.setParameter(synthParam(1, kSynthVCFEG), 0.8f);
    bank.setParameter(synthParam(1, kSynthEG2Decy), 0.1f);
    bank.setParameter(synthParam(1, kSynthEG2Sust), 0.0f);
    // Pad: slow attack and release, a sine LFO on the cutoff synced to 1/2.
    bank.setParameter(synthParam(3, kSynthEG1Attk), 0.25f);
    bank.setParameter(synthParam(3, kSynthEG1Rels), 0.3f);
    bank.setParameter(synthParam(3, kSynthVCFType), 0.1f);
    bank.setParameter(synthParam(3, kSynthVCFCut), 0.6f);
    bank.setParameter(synthParam(3, kSynthVCFLFO), 0.7f);
    bank.setParameter(synthParam(3, kSynthLFOWave), 1.0f);
    bank.setParameter(synthParam(3, kSynthLFOFreq), 0.3f);
    // Mix: drums a little to the left, the pad a little lower.
    bank.setParameter(kTimbreParamBase + kTimbreParamsPerTimbre * 2 + kTimbrePan, 0.4f);
    bank.setParameter(kTimbreParamBase + kTimbreParamsPerTimbre * 3 + kTimbreVolume, 0.8f);
    // Master Volume: headroom for chords over bass and drums.
    bank.setParameter(kMasterVolumeParam, 0.6f);
    const std::vector<unsigned char> bankBytes = bank.bytes(strDir + "/demo.717");

    // Eight bars at 120 BPM, 480 ticks a beat.
    std::vector<MidiFileEvent> ev;
    auto note = [&](int ch, uint32_t start, uint32_t len, int n, int vel) { addMidiNote(ev, ch, start, len, n, vel); };
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int roots[4] = {36, 33, 29, 31};
    for (int bar = 0; bar < 8; bar++)
    {
        uint32_t b = (uint32_t)bar * 1920;
        const int* c = chords[bar % 4];
        for (int beat = 0; beat < 4; beat++)
        {
            for (int k = 0; k < 3; k++)
                note(0, b + beat * 480 + (beat % 2) * 240, 200, c[k], 70 + 10 * (beat == 0));
            note(1, b + beat * 480, 360, roots[bar % 4], 100);
            note(2, b + beat * 480, 120, beat % 2 ? 38 : 36, 110);
        }
        if (bar >= 2)
            note(3, b, 1900, c[0] - 12, 80);
    }
    writeBankAndMidi(strDir, strDir + "/demo.717", bankBytes, strDir + "/demo.mid", midiFileBytes(ev, 120.0));
}

// The host benchmark's full load: every timbre plays one looping,
// harmonic-rich tone through its two-section low-pass with the LFO on pitch
// and cutoff, and the MIDI file holds 32 notes on each of the 16 channels
// for ten seconds: 512 voices.
void buildLoad(const std::string& strDir)
{
    std::vector<int16_t> tone((size_t)kRate * 4);
    for (size_t i = 0; i < tone.size(); i++)
    {
        double x = std::sin(2.0 * M_PI * 220.0 * (double)i / kRate) +
                   0.5 * std::sin(2.0 * M_PI * 1330.0 * (double)i / kRate);
        tone[i] = (int16_t)(x * 12000.0);
    }
    const std::vector<unsigned char> image = wavImage(tone, 1, kRate);
    BankBuilder bank;
    for (int t = 0; t < kNumSynths; t++)
    {
        bank.addZone(image, "load", t, 0, 127, 57, kPlayModeLoopCont);
        const int b = kFirstSynthParam + kNumSynthParams * t;
        bank.setParameter(b + kSynthVCFType, 0.55f);   // LP24: two sections
        bank.setParameter(b + kSynthVCFCut, 0.6f);
        bank.setParameter(b + kSynthVCFQ, 0.3f);
        bank.setParameter(b + kSynthVCFLFO, 0.7f);
        bank.setParameter(b + kSynthOsc1PMLFO, 0.52f);
        bank.setParameter(b + kSynthLFOWave, 1.0f);
        bank.setParameter(b + kSynthLFOFreq, 0.5f);
    }
    bank.setParameter(kMasterVolumeParam, 0.1f);
    const std::vector<unsigned char> bankBytes = bank.bytes(strDir + "/load.717");
    std::vector<MidiFileEvent> ev;
    for (int ch = 0; ch < kNumSynths; ch++)
        for (int v = 0; v < 32; v++)
            addMidiNote(ev, ch, 0, 480 * 20, 40 + v, 100);
    writeBankAndMidi(strDir, strDir + "/load.717", bankBytes, strDir + "/load.mid", midiFileBytes(ev, 120.0));
}

struct Zone
{
    std::string strFile;
    int nKeyMap, nLow, nHigh, nRoot, nMode;
};

struct Param
{
    int nIndex;
    float fValue;
};

// FILE:KEYMAP:LOW:HIGH:ROOT[:MODE]; the file name may itself hold ':', the
// numbers are the last fields.
Zone parseZone(const std::string& z)
{
    std::vector<long> numbers;
    std::string rest = z;
    while (numbers.size() < 5)
    {
        size_t p = rest.rfind(':');
        if (p == std::string::npos)
            break;
        std::string field = rest.substr(p + 1);
        if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string::npos)
            break;
        numbers.insert(numbers.begin(), std::strtol(field.c_str(), nullptr, 10));
        rest = rest.substr(0, p);
    }
    if (numbers.size() == 4)
        numbers.push_back(kPlayModeLoopCont);
    if (numbers.size() != 5 || rest.empty())
        usageError("--zone wants FILE:KEYMAP:LOW:HIGH:ROOT[:MODE], not '" + z + "'");
    const struct
    {
        const char* strName;
        long nMax;
    } fields[] = {{"key map", 15}, {"low note", 127}, {"high note", 127}, {"root note", 127}, {"play mode", 4}};
    for (size_t i = 0; i < 5; i++)
        if (numbers[i] > fields[i].nMax)
            usageError("--zone " + z + ": " + fields[i].strName + " " + std::to_string(numbers[i]) +
                       " is out of range (0 to " + std::to_string(fields[i].nMax) + ")");
    if (numbers[1] > numbers[2])
        usageError("--zone " + z + ": the low note " + std::to_string(numbers[1]) + " is above the high note " +
                   std::to_string(numbers[2]));
    return {rest, (int)numbers[0], (int)numbers[1], (int)numbers[2], (int)numbers[3], (int)numbers[4]};
}

// A bank travels as one VST chunk, whose size is a 32-bit signed count: the
// samples of all its zones together (each zone keeps its own copy) must fit
// in it. Told before a byte of sample data is read, from what the files'
// headers declare, instead of after minutes of loading as a save that fails.
void refuseOverChunkLimit(const std::vector<Zone>& zones, uint64_t nPatchBytes)
{
    // A sample's record and its key zone add a few hundred bytes to its data.
    const uint64_t kZoneAllowance = 4096;
    uint64_t nData = 0;
    for (const Zone& z : zones)
    {
        // A file over its own limit is refused by its reader, naming that.
        struct stat st;
        if (::stat(z.strFile.c_str(), &st) == 0 && uint64_t(st.st_size) > kMaxSampleFileBytes)
            return;
        nData += declaredSampleDataBytes(z.strFile);
    }
    if (nData + nPatchBytes + kZoneAllowance * zones.size() > kMaxChunkFileBytes)
        fail("the bank's " + std::to_string(zones.size()) + " zones hold " + byteSizeText(nData) +
             " of sample data together, more than the " + exactSizeText(kMaxChunkFileBytes) +
             " a bank holds whole (it travels as one chunk); give fewer or shorter samples");
}

Param parseParam(const std::string& p)
{
    const size_t eq = p.find('=');
    const std::string strIndex = p.substr(0, eq == std::string::npos ? p.size() : eq);
    int64_t nIndex = 0;
    if (eq == std::string::npos || !parseWholeNumber(strIndex, nIndex))
        usageError("--param wants INDEX=VALUE, not '" + p + "'");
    if (nIndex < 0 || nIndex >= kNumQJ717Parameters)
        usageError("--param " + p + ": there is no parameter " + strIndex + " (QJ717's are 0 to " +
                   std::to_string(kNumQJ717Parameters - 1) + ")");
    const std::string strValue = p.substr(eq + 1);
    double fValue = 0.0;
    if (!parseDecimalNumber(strValue, fValue) || !(fValue >= 0.0 && fValue <= 1.0))
        usageError("--param " + p + ": the value must be a number from 0 to 1");
    return {(int)nIndex, (float)fValue};
}

int run(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    std::string strOut, strDemo, strLoad;
    std::vector<Zone> zones;
    std::vector<Param> params;
    for (int i = 1; i < argc; i++)
    {
        const std::string a = argv[i];
        std::string* ptrOnce = a == "--out" ? &strOut : a == "--demo" ? &strDemo : a == "--load" ? &strLoad : nullptr;
        if (ptrOnce == nullptr && a != "--zone" && a != "--param")
            usageError(a.empty() || a[0] != '-' ? "unexpected argument '" + a + "'" : "unknown option '" + a + "'");
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            usageError(a + " wants a value");
        const std::string v = argv[++i];
        if (ptrOnce != nullptr)
        {
            if (!ptrOnce->empty())
                usageError(a + " is given twice (it takes one value)");
            *ptrOnce = v;
        }
        else if (a == "--zone")
            zones.push_back(parseZone(v));
        else
        {
            const Param p = parseParam(v);
            for (const Param& q : params)
                if (q.nIndex == p.nIndex)
                    usageError("--param " + std::to_string(p.nIndex) + " is given twice");
            params.push_back(p);
        }
    }
    const int nOutputs = !strOut.empty() + !strDemo.empty() + !strLoad.empty();
    if (nOutputs == 0)
        usageError("nothing to build: give --out FILE.717, --demo DIR or --load DIR");
    if (nOutputs > 1)
        usageError("give only one of --out, --demo and --load");
    if (strOut.empty() && (!zones.empty() || !params.empty()))
        usageError("--zone and --param belong to --out");
    if (!strDemo.empty())
    {
        buildDemo(strDemo);
        return 0;
    }
    if (!strLoad.empty())
    {
        buildLoad(strLoad);
        return 0;
    }
    std::vector<std::string> inputs;
    for (const Zone& z : zones)
        inputs.push_back(z.strFile);
    if (const std::string* strSame = sameFileAs(strOut, inputs))
        fail("cannot write " + strOut + ": it is the sample file " + *strSame + " (give the bank another name)");
    BankBuilder bank;
    refuseOverChunkLimit(zones, bank.patchBytes());
    for (const Zone& z : zones)
    {
        std::vector<unsigned char> image;
        std::string strReason;
        if (!readBoundedFile(z.strFile, kMaxSampleFileBytes, "a sample file", image, strReason))
            fail("cannot read " + z.strFile + ": " + strReason);
        toolfailure::setWorkingOn(z.strFile);
        bank.addZone(image, z.strFile, z.nKeyMap, z.nLow, z.nHigh, z.nRoot, z.nMode);
    }
    toolfailure::setWorkingOn("the bank");
    for (const Param& p : params)
        bank.setParameter(p.nIndex, p.fValue);
    bank.write(strOut);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    argc = takeForceOption(argc, argv);
    // The instrument's alerts (out of memory) are told in the tool's own
    // one line instead.
    macSetAlertsOnStderr(false);
    return toolfailure::runTool("qj717bank", "the bank", run, argc, argv);
}
