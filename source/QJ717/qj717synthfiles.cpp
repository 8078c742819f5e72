// Banks and patches of the QJ717 engine: the bank image (patch-manager bank
// block + sample bank image) and the patch image (synth-patch block of the
// edit timbre's patch + key-map image of its key map), as host chunks and as
// ".717" files, and the sample loading dialog.
//
// Every image is checked whole before anything changes: a refused chunk or
// file leaves the samples, key maps, multis and synth patches as they were.
#include "QJ717/qj717synth.h"
#include "QJ717/qj717writerule.h"
#include "PluginFramework/zorverrors.h"

#include "PluginFramework/zorvreadyhold.h"
#include "PluginFramework/zorvsaveshold.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatch.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/zorvbytes.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macalerts.h"
#include "macos/macdialogs.h"
#include "macos/macfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qj717 {

namespace
{
// Type code given to every exported ".717" file; the creator code below goes with it, and both are
// passed again when the file is written.
const uint32_t kQ717FileType = macFourCC("Q717");
const uint32_t kUnknownCreator = macFourCC("????");
// Alert of the bundle's resources asked before a patch file replaces a key
// map that holds samples: 1 replace, 2 load into the first patch whose key
// map is empty, anything else cancel.
const int kPatchLoadAlert = 128;
// Title and text of the one stop alert that exportFile shows for every failure after the dialog,
// so the user sees the same message whatever step failed.
const char* const kFileErrorTitle = "File Error";
const char* const kFileErrorText = "ERROR: File could not be saved.";
// A chunk handed to the host carries a 32-bit length.
const uint64_t kMaxImage = 0x7FFFFFFF;

// Maps a normalised value to an index 0..15 on the scale the selectors use (index i is stored as i
// / 15). The negated test also sends NaN to 0. For example, 0.5 gives floor(7.5) = 7 and 1.0 gives
// 15, and anything above 1 clamps to 15.
inline int patchFromValue(float v)
{
    if (!(v >= 0.0f))
        v = 0.0f;
    return std::clamp<int>((int)std::floor(v * 15.0), 0, 15);
}
} // namespace

// Before initialisation the timbres can't be used, so nothing is done. Otherwise every part is
// panicked and its MIDI-received count is zeroed, so no note carries over a load or clear.
void CZorvQJ717Synth::silenceAll()
{
    if (!m_bInitialised)
        return;
    for (int t = 0; t < kNumSynths; t++)
    {
        m_ptrTimbres[t]->panic();
        m_ptrMIDIreceived[t] = 0;
    }
}

// An out-of-range index from the host becomes -1, which every caller here takes as "no part to
// edit" and refuses or skips on.
int CZorvQJ717Synth::editTimbre() const
{
    int t = m_ptrHost->getCurrentEditTimbre();
    return (t >= 0 && t < kNumSynths) ? t : -1;
}

// The part's first synth parameter is its key-map selector (savedKeyMap reads the same entry). Its
// integer value is clamped into the key-map range. t must already be a valid part, as editTimbre
// ensures for the callers.
int CZorvQJ717Synth::editKeyMap(int t) const
{
    return std::clamp<int>(m_ptrPatchManager->getPtrCurrentVSTparameters()[kFirstSynthParam + kNumSynthParams * t]
                        ->getIntParameter(),
                    0, kNumKeyMaps - 1);
}

// Resetting the pointer lets this run any number of times; saves, loads and dialogs all call it
// before reusing the buffer.
void CZorvQJ717Synth::freeSerialisedData()
{
    delete[] m_ptrSerialisedData;
    m_ptrSerialisedData = nullptr;
}

// ---------------------------------------------------------------------------
// Saving

bool CZorvQJ717Synth::newSerialisedData(uint64_t nTotal)
{
    // The old image is released first, so a refused size or a failed allocation leaves no buffer
    // at all rather than a stale one. Sizes over kMaxImage are refused because finishSave hands
    // the length back as 32 bits.
    freeSerialisedData();
    if (nTotal > kMaxImage)
        return false;
    m_ptrSerialisedData = new (std::nothrow) unsigned char[nTotal];
    // A zero from the global allocation check also counts as failure, even when new returned
    // memory.
    if (m_ptrSerialisedData == nullptr || g_checkMemoryAllocation() == 0)
    {
        freeSerialisedData();
        return false;
    }
    return true;
}

namespace
{
// A save only reads: sounding notes play on (a host autosaves while the
// user plays). Beside the bytes, it stores the edit buffer into the current
// multi and its patches, as saving to a file always has.
unsigned char* saveImage(CZorvQJ717Synth& synth, bool bBank, uint32_t& nLength)
{
    // The whole save runs under the engine lock. A zero-sized state (no patch manager) or an
    // uninitialised engine gives nullptr. The returned pointer is the synth's serialised buffer,
    // which lives until the next freeSerialisedData.
    std::lock_guard<CZorvEngineLock> lock(synth.getEngineMutex());
    nLength = 0;
    synth.freeSerialisedData();
    std::vector<unsigned char> state(synth.savedStateSize());
    if (state.empty() || !synth.storeEditBuffer())
        return nullptr;
    synth.captureSaved(state.data());
    unsigned char* ptrImage = synth.finishSave(state.data(), bBank, nLength);
    if (ptrImage != nullptr)
        synth.getHost()->programChanged(synth.getProgram());
    return ptrImage;
}
} // namespace

// Bank image: the patch-manager bank block followed by the sample bank, as writeSave lays it out.
unsigned char* CZorvQJ717Synth::saveBank(uint32_t& nLength)
{
    return saveImage(*this, true, nLength);
}

// Patch image: the edit part's synth-patch block followed by its key map.
unsigned char* CZorvQJ717Synth::savePatch(uint32_t& nLength)
{
    return saveImage(*this, false, nLength);
}

// The current values are cooked first, so the forced store of the current multi takes what the
// engine plays.
bool CZorvQJ717Synth::storeEditBuffer()
{
    if (!m_bInitialised)
        return false;
    cookParameters(false);
    m_ptrPatchManager->saveMultiPatch(m_nCurrentProgram, true);
    return true;
}

// A save's copy: the edit buffer, the selections and the marks apart from
// the stored bank, so that a host's write applies to it through the write
// rule as it does to the engine; the edit buffer is laid over the bank only
// when the copy is serialised. Little-endian words, names as the bank's
// 256-byte fields.
namespace
{
// Layout of a save's copy: a validity word (1 once captured), the multi index, the marks, one
// playing-patch word per part, then one float per parameter, then the multi's name and each part's
// name, then the stored bank image. Each offset follows from the one before it, so changing a
// count shifts everything after it.
const size_t kSavedValid = 0;
const size_t kSavedMulti = 4;
const size_t kSavedMarks = 8; // bit p: synth patch p edited; 16: the multi; 17: protection
const size_t kSavedPlaying = 12;
const size_t kSavedValues = kSavedPlaying + 4 * kNumSynths;
const size_t kSavedNames = kSavedValues + 4 * (size_t)kNumQJ717Parameters;
const size_t kNameField = 256;
const size_t kSavedBank = kSavedNames + kNameField * (1 + kNumSynths);
// The two extra marks sit just above the per-patch bits, so the 32-bit marks word needs
// kNumSynthPatches + 2 bits at most.
const uint32_t kMultiEditedMark = 1u << kNumSynthPatches;
const uint32_t kProtectedMark = 1u << (kNumSynthPatches + 1);

// Parameter i is the float at kSavedValues + 4 * i; for example, parameter 3 sits 12 bytes into
// the values.
size_t savedValue(int i)
{
    return kSavedValues + 4 * (size_t)i;
}

// Name string 0: the multi; 1 + t: part t's patch.
size_t savedName(int n)
{
    return kSavedNames + kNameField * (size_t)n;
}

uint32_t readWord(const unsigned char* ptrState, size_t nOffset)
{
    return zorv::readLittleEndian32(ptrState + nOffset);
}

// The bits are copied through memcpy, so a float written by writeFloat reads back bit for bit.
float readFloat(const unsigned char* ptrState, size_t nOffset)
{
    const uint32_t nBits = readWord(ptrState, nOffset);
    float f;
    std::memcpy(&f, &nBits, 4);
    return f;
}

void writeFloat(unsigned char* ptrState, size_t nOffset, float f)
{
    uint32_t nBits;
    std::memcpy(&nBits, &f, 4);
    zorv::writeLittleEndian32(nBits, ptrState + nOffset);
}
} // namespace

// The write rule's view of a save's copy (qj717writerule.h).
class CZorvQJ717Synth::SavedValues
{
public:
    // Neither pointer is owned. The state must hold a captured layout, and the patch manager
    // supplies the bank offsets, which are relative to the bank image and so are added to
    // kSavedBank.
    SavedValues(unsigned char* ptrState, const CZorvAudioPluginPatchManager* ptrPatches)
        : p(ptrState), pm(ptrPatches)
    {
    }
    float value(int i) const { return readFloat(p, savedValue(i)); }
    void setValue(int i, float v) { writeFloat(p, savedValue(i), v); }
    // Fixed when the entries are made: read without the lock.
    float defaultValue(int i) const { return pm->getPtrCurrentVSTparameters()[i]->getDefaultValue(); }
    int playing(int t) const { return (int)readWord(p, kSavedPlaying + 4 * (size_t)t); }
    void setPlaying(int t, int n) { zorv::writeLittleEndian32((uint32_t)n, p + kSavedPlaying + 4 * (size_t)t); }
    bool patchEdited(int n) const { return (marks() & (1u << n)) != 0; }
    void markPatchEdited(int n) { setMarks(marks() | (1u << n)); }
    void markMultiEdited() { setMarks(marks() | kMultiEditedMark); }
    bool memoryProtected() const { return (marks() & kProtectedMark) != 0; }
    // Copies part t's name and synth values into bank slot n of the copy and clears patch n's
    // edited mark, as a store into the stored bank would.
    void storePatch(int t, int n)
    {
        std::memcpy(p + kSavedBank + pm->bankNameOffset(true, n), p + savedName(1 + t), kNameField);
        std::memcpy(p + kSavedBank + pm->bankValueOffset(true, n, 0), p + savedValue(kFirstSynthParam + t * kNumSynthParams),
                    4 * (size_t)kNumSynthParams);
        setMarks(marks() & ~(1u << n));
    }
    // The reverse of storePatch: slot n of the copy's bank replaces part t's name and values, and
    // patch n's mark is cleared.
    void recallPatch(int t, int n)
    {
        std::memcpy(p + savedName(1 + t), p + kSavedBank + pm->bankNameOffset(true, n), kNameField);
        std::memcpy(p + savedValue(kFirstSynthParam + t * kNumSynthParams), p + kSavedBank + pm->bankValueOffset(true, n, 0),
                    4 * (size_t)kNumSynthParams);
        setMarks(marks() & ~(1u << n));
    }

private:
    uint32_t marks() const { return readWord(p, kSavedMarks); }
    void setMarks(uint32_t n) { zorv::writeLittleEndian32(n, p + kSavedMarks); }
    unsigned char* p;
    const CZorvAudioPluginPatchManager* pm;
};

// The header and names come first, then the bank. Zero, with no patch manager, makes saveImage
// fail.
size_t CZorvQJ717Synth::savedStateSize() const
{
    if (m_ptrPatchManager == nullptr)
        return 0;
    return kSavedBank + (size_t)m_ptrPatchManager->getSizeBank();
}

// Bit p is set for each edited synth patch, with the multi's and protection's bits above. For
// example, patches 0 and 3 edited with protection on give 0b1001 | kProtectedMark.
uint32_t CZorvQJ717Synth::editMarks() const
{
    const CZorvAudioPluginPatchManager* pm = m_ptrPatchManager;
    uint32_t n = 0;
    for (int p = 0; p < kNumSynthPatches; p++)
        if (pm->getSynthPatchEditStatus(p))
            n |= 1u << p;
    if (pm->getMultiPatchEditStatus(pm->getCurrentMultiPatch()))
        n |= kMultiEditedMark;
    if (pm->getMemoryProtectionMode())
        n |= kProtectedMark;
    return n;
}

void CZorvQJ717Synth::captureSaved(unsigned char* ptrState)
{
    // Only the header, values and names are zeroed here. An uninitialised engine thus leaves the
    // validity word 0, and every later use of this copy refuses it.
    std::memset(ptrState, 0, kSavedBank);
    if (!m_bInitialised)
        return;
    const CZorvAudioPluginPatchManager* pm = m_ptrPatchManager;
    zorv::writeLittleEndian32(1, ptrState + kSavedValid);
    zorv::writeLittleEndian32((uint32_t)m_nCurrentProgram, ptrState + kSavedMulti);
    // The marks are kept beside the copy so that captureSavedChanges writes them only when they
    // change.
    m_nSavedMarks = editMarks();
    zorv::writeLittleEndian32(m_nSavedMarks, ptrState + kSavedMarks);
    for (int t = 0; t < kNumSynths; t++)
        zorv::writeLittleEndian32((uint32_t)m_ptrCurrentSynthPatch[t], ptrState + kSavedPlaying + 4 * (size_t)t);
    CZorvAudioPluginParameter** ptrValues = pm->getPtrCurrentVSTparameters();
    for (int i = 0; i < kNumQJ717Parameters; i++)
        writeFloat(ptrState, savedValue(i), ptrValues[i]->getFloatParameter());
    // Name 0 is the multi and 1..kNumSynths are the parts, hence the inclusive bound.
    for (int n = 0; n <= kNumSynths; n++)
        CZorvAudioPluginPatchManager::storeNameField(ptrState + savedName(n), pm->getPtrCurrentVSTnameString(n));
    pm->writeBankImage(ptrState + kSavedBank, (const unsigned char*)m_strBankMagic);
    // Both flags restart from this snapshot; captureSavedChanges relies on them to decide whether
    // the copy can be patched in place.
    m_bPatchesMoved = false;
    m_bMarksWritten = false;
}

// Updates an existing copy through the writer instead of recapturing it. It returns false, writing
// nothing, once patches have moved since the capture. Indices outside the parameter range are
// skipped. Each listed parameter is rewritten from the live value.
bool CZorvQJ717Synth::captureSavedChanges(CZorvSavedStateWriter& writer, const int32_t* nParams, int nCount)
{
    if (!m_bInitialised || m_bPatchesMoved)
        return false;
    CZorvAudioPluginParameter** ptrValues = m_ptrPatchManager->getPtrCurrentVSTparameters();
    for (int n = 0; n < nCount; n++)
    {
        const int i = nParams[n];
        if (i >= 0 && i < kNumQJ717Parameters)
            writer.writeFloat(savedValue(i), ptrValues[i]->getFloatParameter());
    }
    // An editor's write marks its patch edited.
    if (m_bMarksWritten)
    {
        const uint32_t nMarks = editMarks();
        if (nMarks != m_nSavedMarks)
        {
            writer.write32(kSavedMarks, nMarks);
            m_nSavedMarks = nMarks;
        }
        m_bMarksWritten = false;
    }
    return true;
}

// Copies that were never captured (validity word not 1) and out-of-range indices are ignored.
// Otherwise the write rule changes the copy exactly as it would change the engine.
void CZorvQJ717Synth::applySavedWrite(unsigned char* ptrState, int nIndex, float fValue) const
{
    if (readWord(ptrState, kSavedValid) != 1 || nIndex < 0 || nIndex >= kNumQJ717Parameters)
        return;
    // The shell's recorded writes carry no mode: a host's.
    SavedValues values(ptrState, m_ptrPatchManager);
    rule::applyWrite(values, nIndex, fValue, CZorvAudioPluginPatchManager::kWriteHost);
}

// The stored float is clamped to the unit range and scaled by timbre 0's key-map scaling, and the
// result is clamped into the key-map range, so a damaged copy can't index past the key maps.
int CZorvQJ717Synth::savedKeyMap(const unsigned char* ptrState, int nTimbre) const
{
    // As the timbre cooks its key-map entry.
    const float v = rule::clampUnit(readFloat(ptrState, savedValue(kFirstSynthParam + nTimbre * kNumSynthParams)));
    return std::clamp<int>(m_ptrTimbres[0]->scaleKeyMap(v), 0, kNumKeyMaps - 1);
}

// writeSave uses the multi index and each playing index as bank offsets, so all of them are
// range-checked here along with the validity word.
bool CZorvQJ717Synth::savedStateUsable(const unsigned char* ptrState) const
{
    if (!m_bInitialised || readWord(ptrState, kSavedValid) != 1 ||
        readWord(ptrState, kSavedMulti) >= (uint32_t)kNumMultiPatches)
        return false;
    for (int t = 0; t < kNumSynths; t++)
        if (readWord(ptrState, kSavedPlaying + 4 * (size_t)t) >= (uint32_t)kNumSynthPatches)
            return false;
    return true;
}

// Zero means refuse. A bank is the patch-manager bank block plus the sample bank. A patch is one
// synth-patch block plus the image of the key map the part selects.
uint64_t CZorvQJ717Synth::saveLength(const unsigned char* ptrState, bool bBank, int nTimbre) const
{
    if (!savedStateUsable(ptrState))
        return 0;
    if (bBank)
        return (uint64_t)m_ptrPatchManager->getSizeBank() + m_ptrSampleManager->getSizeBank();
    if (nTimbre < 0 || nTimbre >= kNumSynths)
        return 0;
    return (uint64_t)m_ptrPatchManager->getSizeSynthPatch() +
           m_ptrSampleManager->getSizeKeyMap(savedKeyMap(ptrState, nTimbre));
}

// Fills ptrImage, which must be at least saveLength bytes for the same arguments. It returns false
// for an unusable copy, an invalid part, or a failing sample or key-map writer.
bool CZorvQJ717Synth::writeSave(const unsigned char* ptrState, bool bBank, int nTimbre, unsigned char* ptrImage)
{
    if (ptrImage == nullptr || !savedStateUsable(ptrState))
        return false;
    const CZorvAudioPluginPatchManager* pm = m_ptrPatchManager;
    auto playing = [&](int t) { return (int)readWord(ptrState, kSavedPlaying + 4 * (size_t)t); };
    if (bBank)
    {
        // The bank as it is stored, with what plays over it, as a forced
        // store of the current multi leaves it: the multi, then each part's
        // patch (the highest part on a shared patch last).
        const uint64_t nBlock = (uint64_t)pm->getSizeBank();
        std::memcpy(ptrImage, ptrState + kSavedBank, nBlock);
        const int nMulti = (int)readWord(ptrState, kSavedMulti);
        std::memcpy(ptrImage + pm->bankNameOffset(false, nMulti), ptrState + savedName(0), kNameField);
        // Multi parameters are the first entries of the parameter list, so the multi's values
        // start at savedValue(0).
        std::memcpy(ptrImage + pm->bankValueOffset(false, nMulti, 0), ptrState + savedValue(0),
                    4 * (size_t)kNumMultiParams);
        // Parts are written in order, so on a shared slot the highest part wins. For example, if
        // parts 1 and 3 both play patch 5, slot 5 ends with part 3's values.
        for (int t = 0; t < kNumSynths; t++)
        {
            std::memcpy(ptrImage + pm->bankNameOffset(true, playing(t)), ptrState + savedName(1 + t), kNameField);
            std::memcpy(ptrImage + pm->bankValueOffset(true, playing(t), 0),
                        ptrState + savedValue(kFirstSynthParam + t * kNumSynthParams), 4 * (size_t)kNumSynthParams);
        }
        return m_ptrSampleManager->filesaveBank(ptrImage + nBlock, (const unsigned char*)m_strSampleBankMagic) == 0;
    }
    // The part saveLength sized: its patch as the bank stores it (from the
    // highest part that plays it) and its key map.
    if (nTimbre < 0 || nTimbre >= kNumSynths)
        return false;
    // Finds the highest part playing the same patch, to match what the bank block would hold. For
    // example, if edit part 0 and part 2 both play patch 4, u becomes 2, while the key map stays
    // part 0's.
    int u = nTimbre;
    for (int v = nTimbre + 1; v < kNumSynths; v++)
        if (playing(v) == playing(nTimbre))
            u = v;
    pm->synthPatchBlock(ptrState + savedName(1 + u), ptrState + savedValue(kFirstSynthParam + u * kNumSynthParams),
                        ptrImage, (const unsigned char*)m_strSynthPatchMagic);
    return m_ptrSampleManager->filesaveKeyMap(savedKeyMap(ptrState, nTimbre), ptrImage + pm->getSizeSynthPatch(),
                                              (const unsigned char*)m_strKeyMapMagic) == 0;
}

// The edit part is read once, so saveLength and writeSave size and fill the same part. Any failure
// frees the buffer and returns nullptr with a zero length.
unsigned char* CZorvQJ717Synth::finishSave(const unsigned char* ptrState, bool bBank, uint32_t& nLength)
{
    nLength = 0;
    const int nTimbre = editTimbre();
    const uint64_t nTotal = saveLength(ptrState, bBank, nTimbre);
    if (nTotal == 0 || !newSerialisedData(nTotal) || !writeSave(ptrState, bBank, nTimbre, m_ptrSerialisedData))
    {
        freeSerialisedData();
        return nullptr;
    }
    // The length fits 32 bits because newSerialisedData refused anything over kMaxImage.
    nLength = (uint32_t)nTotal;
    return m_ptrSerialisedData;
}

// ---------------------------------------------------------------------------
// Loading

bool CZorvQJ717Synth::validateBankBlock(const unsigned char* ptrData, uint32_t nLength) const
{
    // The manager's own checks, without reading the block: the sample image
    // after it must be accepted too before either changes anything.
    return m_ptrPatchManager->checkBank(ptrData, (const unsigned char*)m_strBankMagic, nLength);
}

// The image is parsed into a throwaway manager with the live counts, so checking it changes no
// live sample or key map.
bool CZorvQJ717Synth::validateKeyMapImage(const unsigned char* ptrData, uint64_t nLength) const
{
    CZorvAudioPluginSampleManager scratch(kNumSamples, kNumKeyMaps);
    int nKeyMap = -1;
    return scratch.filerecallKeyMap(nKeyMap, ptrData, (const unsigned char*)m_strKeyMapMagic, nLength) == 0;
}

// The edit buffer is force-stored before the check, so it is in the stored bank whether or not the
// image is accepted. The sample bank is recalled only after the patch block passes, and the patch
// block only after the sample bank succeeds. The edit buffer, parameter pointer and timbre arrays
// are then rebuilt from the new bank.
int CZorvQJ717Synth::loadBank(const unsigned char* ptrData, uint64_t nLength)
{
    if (!m_bInitialised)
        return kZorvRefused;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    silenceAll();
    CZorvReadyHold ready(m_bReady);
    m_ptrPatchManager->saveMultiPatch(m_nCurrentProgram, true);

    uint32_t nBlock = (uint32_t)m_ptrPatchManager->getSizeBank();
    int nResult = kZorvRefused;
    if (ptrData != nullptr && nLength >= nBlock && validateBankBlock(ptrData, nBlock) &&
        m_ptrSampleManager->filerecallBank(ptrData + nBlock, (const unsigned char*)m_strSampleBankMagic,
                                           nLength - nBlock) == 0)
    {
        // The block passed the same checks just now.
        m_ptrPatchManager->filerecallBank(ptrData, (const unsigned char*)m_strBankMagic, nBlock);
        m_ptrPatchManager->recallMultiPatch(m_nCurrentProgram);
        m_ptrCurrentVSTparameters = m_ptrPatchManager->getPtrCurrentVSTparameters();
        refillTimbreArrays();
        cookParameters(true);
        m_ptrHost->programChanged(m_nCurrentProgram);
        nResult = 0;
    }
    return nResult;
}

// Empties key map k and initialises the patch part t plays. The multi is then recalled so that the
// edit buffer shows the cleared patch, and the parameter pointer is fetched again after the
// recall.
void CZorvQJ717Synth::clearEditPatch(int t, int k)
{
    m_ptrSampleManager->clearKeymapSamples(k);
    m_ptrPatchManager->initialiseSynthPatch(m_ptrCurrentSynthPatch[t]);
    m_ptrPatchManager->recallMultiPatch(m_nCurrentProgram);
    m_ptrCurrentVSTparameters = m_ptrPatchManager->getPtrCurrentVSTparameters();
}

// From a host chunk, the part's patch and key map are always replaced. From a file, the user is
// asked only when the key map holds samples. Cancel returns 0 with nothing changed.
int CZorvQJ717Synth::loadPatch(const unsigned char* ptrData, uint64_t nLength, bool bFromFile)
{
    if (!m_bInitialised)
        return kZorvRefused;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    silenceAll();
    CZorvReadyHold ready(m_bReady);
    m_ptrPatchManager->saveMultiPatch(m_nCurrentProgram, true);

    int t = editTimbre();
    uint32_t nBlock = (uint32_t)m_ptrPatchManager->getSizeSynthPatch();
    // Both blocks are checked before anything is cleared.
    if (t < 0 || ptrData == nullptr || nLength < nBlock ||
        m_ptrPatchManager->filerecallSynthPatch(-1, ptrData, (const unsigned char*)m_strSynthPatchMagic, nBlock) != 0 ||
        !validateKeyMapImage(ptrData + nBlock, nLength - nBlock))
    {
        return kZorvRefused;
    }

    int nTarget = m_ptrCurrentSynthPatch[t];
    int k = editKeyMap(t);
    bool bClear = true;
    if (bFromFile)
    {
        if (m_ptrSampleManager->getPtrKeyMap(k) != nullptr)
        {
            int nButton = macResourceAlert(kPatchLoadAlert);
            if (nButton == 2)
            {
                CZorvAudioPluginPatchMemory* ptrPatches = m_ptrPatchManager->getPtrSynthPatchMemory();
                // Looks for the first patch whose key map is absent or has no zones. Part t's
                // selector in the current multi is pointed at it on the i / 15 scale, so the final
                // multi recall plays it. If no patch qualifies, bClear stays true and the current
                // patch is replaced.
                for (int i = 0; i < kNumSynthPatches; i++)
                {
                    float v = ptrPatches->getPtrPatch(i)->getPtrParameter(kSynthKeyMap)->getFloatParameter();
                    CZorvAudioPluginKeyMap* ptrMap = m_ptrSampleManager->getPtrKeyMap(patchFromValue(v));
                    if (ptrMap == nullptr || ptrMap->getNumZones() == 0)
                    {
                        CZorvAudioPluginParameter* ptrSelector =
                            m_ptrPatchManager->getPtrMultiPatchMemory()->getPtrPatch(m_nCurrentProgram)->getPtrParameter(t);
                        ptrSelector->setFloatParameter((float)i / 15.0f);
                        ptrSelector->setIntParameter(i);
                        nTarget = i;
                        bClear = false;
                        break;
                    }
                }
            }
            else if (nButton != 1)
            {
                return 0;
            }
        }
        else
            bClear = false;
    }
    if (bClear)
        clearEditPatch(t, k);

    // Already validated, so the result is not checked.
    m_ptrPatchManager->filerecallSynthPatch(nTarget, ptrData, (const unsigned char*)m_strSynthPatchMagic, nBlock);
    int k2 = -1;
    // k2 starts at -1 and, when set, gives the key map the image went into.
    if (m_ptrSampleManager->filerecallKeyMap(k2, ptrData + nBlock, (const unsigned char*)m_strKeyMapMagic,
                                             nLength - nBlock) != 0)
    {
        // Valid, yet no room for it (every slot or key map taken).
        clearEditPatch(t, k);
        return kZorvRefused;
    }
    // The part's key-map selector is set to the new key map on the i / 15 scale and force-stored
    // into the target patch, so the patch and its samples stay together.
    if (k2 != -1)
    {
        m_ptrPatchManager->recallSynthPatch(t, nTarget);
        m_ptrPatchManager->setVSTparameter(kFirstSynthParam + kNumSynthParams * t, (float)k2 / 15.0f, 0);
        m_ptrPatchManager->saveSynthPatch(t, nTarget, true);
    }
    m_ptrPatchManager->recallMultiPatch(m_nCurrentProgram);
    m_ptrCurrentVSTparameters = m_ptrPatchManager->getPtrCurrentVSTparameters();
    refillTimbreArrays();
    cookParameters(true);
    m_ptrHost->programChanged(m_nCurrentProgram);
    return 0;
}

// Returns 0 in every case, including before initialisation and with no edit part.
int CZorvQJ717Synth::clearPatch()
{
    if (!m_bInitialised)
        return 0;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    int t = editTimbre();
    if (t >= 0)
    {
        silenceAll();
        clearEditPatch(t, editKeyMap(t));
    }
    return 0;
}

// Samples, key maps, multis and synth patches are cleared even before initialisation. Only the
// silencing waits for it.
int CZorvQJ717Synth::clearBank()
{
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    if (m_bInitialised)
        silenceAll();
    for (int i = 0; i < kNumSamples; i++)
        m_ptrSampleManager->clearSample(i);
    for (int k = 0; k < kNumKeyMaps; k++)
        m_ptrSampleManager->deleteKeyMap(k);
    for (int m = 0; m < kNumMultiPatches; m++)
        m_ptrPatchManager->initialiseMultiPatch(m);
    for (int p = 0; p < kNumSynthPatches; p++)
        m_ptrPatchManager->initialiseSynthPatch(p);
    return 0;
}

// Returns 1 when the edit part's key map has no entry, 0 when it has one, and kZorvRefused with no
// edit part.
int CZorvQJ717Synth::checkPatchEmpty()
{
    int t = editTimbre();
    if (t < 0)
        return kZorvRefused;
    return m_ptrSampleManager->getPtrKeyMap(editKeyMap(t)) == nullptr ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Dialogs

int CZorvQJ717Synth::importFile(const char* strTitle, const char* strMessage)
{
    MacOpenDialogOptions options;
    options.windowTitle = strTitle;
    options.message = strMessage;
    options.preferenceKey = 2;
    options.filter = macFilter717();
    MacOpenReply reply = macChooseFileDialog(options);
    // Anything other than a chosen file returns 0: nothing loaded, and not an error.
    if (reply.outcome != MacDialogOutcome::kFile)
        return 0;
    MacFileData data;
    uint64_t nLength = 0;
    // Fewer than 8 bytes can't hold the tag that decides the kind of file.
    if (macReadWholeFile(reply.file, data, nLength) != 0 || nLength < 8 || data == nullptr)
        return kZorvRefused;
    // Saves wait for the replacement, not for the dialog.
    CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
    // The stale image is dropped, because a load replaces what it was made from.
    freeSerialisedData();
    // Either dialog takes either kind of file: the leading tag decides.
    int nResult = kZorvRefused;
    if (std::memcmp(data.get(), m_strBankMagic, 8) == 0)
        nResult = loadBank(data.get(), nLength);
    else if (std::memcmp(data.get(), m_strSynthPatchMagic, 8) == 0)
        nResult = loadPatch(data.get(), nLength, true);
    // Any failure, an unknown tag included, is reported as 1. The read failure above returns
    // kZorvRefused instead.
    return nResult == 0 ? 0 : 1;
}

int CZorvQJ717Synth::importBank()
{
    return importFile("Load QJ717 bank", "Choose a QJ717 bank file to load");
}

int CZorvQJ717Synth::importPatch()
{
    return importFile("Load QJ717 patch", "Choose a QJ717 patch file to load");
}

int CZorvQJ717Synth::exportFile(bool bBank)
{
    MacSaveDialogOptions options;
    options.windowTitle = bBank ? "Save bank" : "Save patch";
    options.message = bBank ? "Choose a QJ717 bank file to save" : "Choose a QJ717 patch file to save";
    options.preferenceKey = 2;
    options.defaultName = bBank ? "bank.717" : "patch.717";
    options.fileType = kQ717FileType;
    options.creator = kUnknownCreator;
    MacSaveReply reply = macPutFileDialog(options);
    // Only a cancel returns 0 here. A folder error is passed back as it stands, without the alert.
    if (reply.outcome == MacDialogOutcome::kCancel)
        return 0;
    MacFileSpec folder;
    int nError = macReplyFolderSpec(reply, folder);
    if (nError != 0)
        return nError;
    MacFileSpec file;
    if (macMakeFileSpec(folder, reply.fileName, file) != 0)
    {
        macStopAlertC(kFileErrorTitle, kFileErrorText);
        return kZorvRefused;
    }
    // The image is made as a host's save is, with saves held off (they share
    // its buffers), and written once they may run again.
    std::vector<unsigned char> image;
    {
        // The holder ends with this block, so saves may run again before the slow file write. The
        // image is copied out because the serialised buffer is freed here.
        CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
        uint32_t nLength = 0;
        const unsigned char* ptrImage = bBank ? saveBank(nLength) : savePatch(nLength);
        if (ptrImage != nullptr)
            image.assign(ptrImage, ptrImage + nLength);
        freeSerialisedData();
    }
    if (image.empty())
    {
        macStopAlertC(kFileErrorTitle, kFileErrorText);
        return kZorvRefused;
    }
    // Written to a temporary file and renamed over the target: a failure
    // keeps the old file.
    if (macWriteWholeFile(file, image.data(), (uint32_t)image.size(), kQ717FileType, kUnknownCreator,
                          reply.script) != 0)
    {
        macStopAlertC(kFileErrorTitle, kFileErrorText);
        return kZorvRefused;
    }
    return 0;
}

int CZorvQJ717Synth::exportBank()
{
    return exportFile(true);
}

int CZorvQJ717Synth::exportPatch()
{
    return exportFile(false);
}

// Returns the new sample's id, or -1 when the engine is uninitialised, the dialog is cancelled, or
// neither format loads.
int CZorvQJ717Synth::loadSample()
{
    if (!m_bInitialised)
        return -1;
    MacOpenDialogOptions options;
    options.windowTitle = "Load QJ717 sample";
    options.message = "Choose an audio file to load";
    options.preferenceKey = 1;
    options.filter = macFilterWavAiff();
    MacOpenReply reply = macChooseFileDialog(options);
    if (reply.outcome == MacDialogOutcome::kCancel)
        return -1;
    // Saves wait for the replacement, not for the dialog.
    CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    CZorvReadyHold ready(m_bReady);
    int nID = -1;
    if (reply.outcome == MacDialogOutcome::kFile)
    {
        // AIFF is tried first, then WAV. nID is reset after each failure so that a half-set id is
        // never returned.
        if (m_ptrSampleManager->load(nID, reply.file, kAudioFileFormatAIFF) != 0)
        {
            nID = -1;
            if (m_ptrSampleManager->load(nID, reply.file, kAudioFileFormatWAV) != 0)
                nID = -1;
        }
    }
    // Silencing happens after the load too, so nothing plays from the old sample state.
    silenceAll();
    return nID;
}

} // namespace qj717
