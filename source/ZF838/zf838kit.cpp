// The kit block: the drum machine's whole state (420 values, 16 pad names and
// 16 pad samples) as one little-endian image, used as the plug-in's chunk and
// as the content of ".838" kit files.
//
//   0      8      tag "ZF838_01"
//   8      1680   420 float values, id order
//   1688   64     16 sample byte counts (u32), 0 for an empty pad
//   1752   ...    16 pad records: 256-byte name, 21-byte wave header, samples
//                 (a pad rate above 65535 Hz: low 16 bits in the rate field,
//                 the whole rate in the header's loop type field)
//   end-8  8      tag
#include "ZF838/zf838synth.h"

#include "ZF838/zf838editor.h"
#include "ZF838/zf838rules.h"
#include "PluginFramework/zorvreadyhold.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/zorvbytes.h"
#include "PluginFramework/Wave/zorvwave2.h"
#include "PluginFramework/zorvsaveshold.h"
#include "macos/macalerts.h"
#include "macos/macdialogs.h"
#include "macos/macfiles.h"

#include <cstring>
#include <memory>
#include <new>

namespace zf838 {

namespace {

constexpr uint64_t kMaxChunkSize = 0x7FFFFFFFu; // what a VST chunk size can carry

uint32_t padByteCount(const SAMPLEINFO* ptrInfo)
{
    if (ptrInfo == nullptr)
        return 0;
    return (uint32_t)((uint64_t)ptrInfo->byChannels * ptrInfo->dwNumSamples * (ptrInfo->byBitsPerSample / 8));
}

// A pad's header: the 16-bit rate field as it always was, and a rate above
// 65535 Hz whole in the loop type field (pads never loop), so a 96 kHz pad
// comes back at its own pitch.
void writeHeader(const SAMPLEINFO* ptrInfo, unsigned char* p)
{
    SAMPLEINFO empty;
    std::memset(&empty, 0, sizeof(empty));
    CZorvWave::writeImageHeaderWithRate(ptrInfo != nullptr ? *ptrInfo : empty, p);
}

} // namespace

// The kit's byte order is the framework's: the members keep their names for
// the kit code and hand over to the shared helpers.
int CZorvZF838synth::readLittleEndianWord(uint16_t& nValue, const unsigned char* p)
{
    nValue = zorv::readLittleEndian16(p);
    return 2;
}

int CZorvZF838synth::readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* p)
{
    nValue = zorv::readLittleEndian32(p);
    return 4;
}

int CZorvZF838synth::readLittleEndianDouble(double& fValue, const unsigned char* p)
{
    fValue = zorv::readLittleEndianDouble(p);
    return 8;
}

int CZorvZF838synth::writeLittleEndianWord(uint16_t nValue, unsigned char* p)
{
    return zorv::writeLittleEndian16(nValue, p);
}

int CZorvZF838synth::writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* p)
{
    return zorv::writeLittleEndian32(nValue, p);
}

int CZorvZF838synth::writeLittleEndianDouble(double fValue, unsigned char* p)
{
    return zorv::writeLittleEndianDouble(fValue, p);
}

void CZorvZF838synth::freeKitData()
{
    delete[] m_ptrKitBuffer;
    m_ptrKitBuffer = nullptr;
    m_nKitSize = 0;
}

bool CZorvZF838synth::navFilterProc838(const MacNavItem& item)
{
    return macObjectFilterAccepts(macFilter838(), item);
}

unsigned char* CZorvZF838synth::saveKitData(uint32_t& nSize)
{
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    // Writing reads the state only; under the engine lock no voice needs to
    // be silenced, so a host's save does not cut the sound.
    captureKit(m_CapturedValues);
    return finishKit(nSize);
}

void CZorvZF838synth::captureKit(unsigned char* ptrValues) const
{
    unsigned char* w = ptrValues;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const float f = m_ptrParameters != nullptr ? m_ptrParameters[i]->getFloatParameter() : 0.0f;
        uint32_t nBits;
        std::memcpy(&nBits, &f, 4);
        w += writeLittleEndianDoubleWord(nBits, w);
    }
}

namespace {

// The kit's copy (captureKit's layout) as the write rule reads and changes it.
class KeptValues final : public CZorvZF838Values
{
public:
    explicit KeptValues(unsigned char* ptrValues) : m_ptrValues(ptrValues) {}
    float value(int nIndex) const override
    {
        const uint32_t nBits = zorv::readLittleEndian32(m_ptrValues + 4 * (size_t)nIndex);
        float f;
        std::memcpy(&f, &nBits, 4);
        return f;
    }
    void change(int nIndex, float fValue) override
    {
        uint32_t nBits;
        std::memcpy(&nBits, &fValue, 4);
        zorv::writeLittleEndian32(nBits, m_ptrValues + 4 * (size_t)nIndex);
    }

private:
    unsigned char* m_ptrValues;
};

} // namespace

void CZorvZF838synth::applyWrite(unsigned char* ptrValues, int nIndex, float fValue)
{
    // The value as the engine stores it, and what the write rule changes
    // besides, from the copy's own values as the block before left them: a
    // save made before the next block holds what that block will.
    if (nIndex < 0 || nIndex >= kNumParameters)
        return;
    KeptValues values(ptrValues);
    const ZF838WriteContext context = writeContextOf(values, nIndex);
    values.change(nIndex, fValue);
    applyWriteRule(values, nIndex, context);
}

uint64_t CZorvZF838synth::kitLength() const
{
    if (m_ptrParameters == nullptr)
        return 0;
    uint64_t nTotal = kKitPadsOffset + kKitTagSize;
    for (int p = 0; p < kNumPads; ++p)
        nTotal += kKitRecordFixed + (uint64_t)padByteCount(m_ptrPadData[p] ? m_ptrPadInfo[p] : nullptr);
    return nTotal > kMaxChunkSize ? 0 : nTotal;
}

unsigned char* CZorvZF838synth::finishKit(uint32_t& nSize)
{
    freeKitData();
    nSize = 0;
    const uint64_t nTotal = kitLength();
    if (nTotal == 0)
        return nullptr;
    unsigned char* ptrBuffer = new (std::nothrow) unsigned char[nTotal];
    if (!writeKit(m_CapturedValues, ptrBuffer))
    {
        delete[] ptrBuffer;
        return nullptr;
    }
    m_ptrKitBuffer = ptrBuffer;
    m_nKitSize = (uint32_t)nTotal;
    nSize = m_nKitSize;
    return ptrBuffer;
}

bool CZorvZF838synth::writeKit(const unsigned char* ptrValues, unsigned char* ptrBuffer)
{
    const uint64_t nTotal = kitLength();
    if (nTotal == 0 || ptrBuffer == nullptr)
        return false;
    std::memset(ptrBuffer, 0, nTotal);

    unsigned char* w = ptrBuffer;
    std::memcpy(w, kKitTag, kKitTagSize);
    w += kKitTagSize;
    std::memcpy(w, ptrValues, kKitValueBytes);
    w += kKitValueBytes;
    for (int p = 0; p < kNumPads; ++p)
        w += writeLittleEndianDoubleWord(padByteCount(m_ptrPadData[p] ? m_ptrPadInfo[p] : nullptr), w);
    for (int p = 0; p < kNumPads; ++p)
    {
        char strName[kKitNameSize] = {};
        if (m_ptrEditor != nullptr)
            m_ptrEditor->copyFilename(p, strName);
        for (int c = 0; c < kKitNameSize - 1 && strName[c] != '\0'; ++c)
            w[c] = (unsigned char)strName[c];
        w += kKitNameSize;
        const SAMPLEINFO* ptrInfo = m_ptrPadData[p] ? m_ptrPadInfo[p] : nullptr;
        writeHeader(ptrInfo, w);
        w += kKitPadHeaderSize;
        const uint32_t nCount = padByteCount(ptrInfo);
        const short* ptrSamples = m_ptrPadData[p];
        for (uint32_t s = 0; s < nCount / 2; ++s)
            w += writeLittleEndianWord((uint16_t)ptrSamples[s], w);
    }
    std::memcpy(w, kKitTag, kKitTagSize);
    return true;
}

int CZorvZF838synth::loadKitData(const unsigned char* ptrData, uint64_t nLength)
{
    if (ptrData == nullptr || nLength < (uint64_t)kKitEmptySize || m_ptrParameters == nullptr ||
        m_ptrPadWaves == nullptr)
        return kErrEngine;
    if (std::memcmp(ptrData, kKitTag, kKitTagSize) != 0 ||
        std::memcmp(ptrData + nLength - kKitTagSize, kKitTag, kKitTagSize) != 0)
        return kErrEngine;

    // Everything is checked, and every pad image read into a wave of its own,
    // before the engine changes at all: a refused block leaves values, names,
    // samples and sounding voices exactly as they were.
    uint32_t nCounts[kNumPads];
    uint64_t nEnd = kKitPadsOffset;
    for (int p = 0; p < kNumPads; ++p)
    {
        readLittleEndianDoubleWord(nCounts[p], ptrData + kKitCountsOffset + 4 * p);
        nEnd += kKitRecordFixed + (uint64_t)nCounts[p];
    }
    nEnd += kKitTagSize;
    if (nEnd > nLength || std::memcmp(ptrData + nEnd - kKitTagSize, kKitTag, kKitTagSize) != 0)
        return kErrEngine;

    std::unique_ptr<CZorvWave[]> ptrWaves(new (std::nothrow) CZorvWave[kNumPads]);
    if (!ptrWaves)
        return kErrEngine;
    const unsigned char* ptrRecord = ptrData + kKitPadsOffset;
    for (int p = 0; p < kNumPads; ++p)
    {
        const unsigned char* ptrHeader = ptrRecord + kKitNameSize;
        ptrWaves[p].init();
        if (nCounts[p] != 0)
        {
            uint16_t nRate;
            uint32_t nFrames;
            readLittleEndianWord(nRate, ptrHeader);
            readLittleEndianDoubleWord(nFrames, ptrHeader + 4);
            const unsigned nBits = ptrHeader[2];
            const unsigned nChannels = ptrHeader[3];
            // Only mono 16-bit pads exist; the count must be exactly their
            // data, and a pad needs frames and a rate to be playable.
            if (nBits != 16 || nChannels != 1 || nRate == 0 || nFrames == 0 ||
                (uint64_t)nCounts[p] != 2ull * nFrames)
                return kErrEngine;
            if (ptrWaves[p].load(ptrHeader, (uint64_t)nCounts[p] + kKitPadHeaderSize) != 0)
                return kErrEngine;
            const SAMPLEINFO* ptrInfo = ptrWaves[p].queryState();
            if (!ptrWaves[p].isWaveLoaded() || ptrInfo->byBitsPerSample != 16 || ptrInfo->byChannels != 1 ||
                ptrInfo->dwNumSamples != nFrames)
                return kErrEngine;
        }
        ptrRecord += kKitRecordFixed + nCounts[p];
    }

    // Accepted: apply.
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    CZorvReadyHold ready(m_bReady);
    panic();

    for (int i = 0; i < kNumParameters; ++i)
    {
        uint32_t nBits;
        readLittleEndianDoubleWord(nBits, ptrData + kKitValuesOffset + 4 * i);
        float f;
        std::memcpy(&f, &nBits, 4);
        CZorvAudioPluginParameter* ptrParam = m_ptrParameters[i];
        if (f != f)
            f = ptrParam->getDefaultValue();
        if (f < 0.0f)
            f = 0.0f;
        if (f > 1.0f)
            f = 1.0f;
        ptrParam->setFloatParameter(f);
    }

    ptrRecord = ptrData + kKitPadsOffset;
    for (int p = 0; p < kNumPads; ++p)
    {
        char strName[kKitNameSize];
        std::memcpy(strName, ptrRecord, kKitNameSize - 1);
        strName[kKitNameSize - 1] = '\0';
        if (m_ptrEditor != nullptr)
            m_ptrEditor->setFilename(p, strName);

        emptyPad(p);
        if (nCounts[p] != 0)
        {
            // Hand the checked image over: the pad's wave takes the samples.
            m_ptrPadWaves[p].load(ptrRecord + kKitNameSize, (uint64_t)nCounts[p] + kKitPadHeaderSize);
            m_ptrPadInfo[p] = const_cast<SAMPLEINFO*>(m_ptrPadWaves[p].queryState());
            m_ptrPadData[p] = m_ptrPadWaves[p].getPtr2Samples();
        }
        ptrRecord += kKitRecordFixed + nCounts[p];
    }

    m_nSelectedPad = scalePad(m_ptrParameters[kSelector]->getFloatParameter());
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setCurrentEditTimbre(m_nSelectedPad);
    m_bGlobal = (int)m_ptrParameters[kGlobal]->getFloatParameter() == 1 ? 1 : 0;
    m_bLoadingKit = true;
    cookParameters(true);
    m_bLoadingKit = false;
    panic();

    if (m_ptrEditor != nullptr && m_ptrEditor->isOpen())
    {
        m_ptrEditor->updateTimbre(m_nSelectedPad);
        m_ptrEditor->updatePads();
        m_ptrEditor->updateGlobals();
    }
    return 0;
}

void CZorvZF838synth::exportKit()
{
    MacSaveDialogOptions options;
    options.clientName = "ZF838";
    options.windowTitle = "Save drumkit";
    options.message = "Choose a drumkit file to save";
    options.preferenceKey = 2;
    options.defaultName = "drumkit.838";
    options.fileType = macFourCC("Z838");
    options.creator = macFourCC("????");
    const MacSaveReply reply = macPutFileDialog(options);
    if (reply.outcome != MacDialogOutcome::kFile)
        return;
    MacFileSpec folder;
    if (macReplyFolderSpec(reply, folder) != kMacNoErr)
        return;

    bool bFailed = true;
    MacFileSpec file;
    if (macMakeFileSpec(folder, reply.fileName, file) == kMacNoErr)
    {
        // The kit is made as a host's save is (they share its buffers): saves
        // wait for it, not for the dialog.
        CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
        std::lock_guard<CZorvEngineLock> lock(m_Mutex);
        uint32_t nSize = 0;
        unsigned char* ptrBlock = saveKitData(nSize);
        if (ptrBlock != nullptr)
        {
            // Written to a temporary file and renamed over the target: a
            // failed export never destroys the old file.
            bFailed = macWriteWholeFile(file, ptrBlock, nSize, macFourCC("Z838"), macFourCC("????"),
                                        reply.script) != kMacNoErr;
            freeKitData();
        }
    }
    if (bFailed)
        macStopAlertC("File Error", "ERROR: File could not be saved.");
}

void CZorvZF838synth::importKit()
{
    MacOpenDialogOptions options;
    options.clientName = "ZF838";
    options.windowTitle = "Load drumkit";
    options.message = "Choose a drumkit file to load";
    options.preferenceKey = 2;
    options.filter = macFilter838();
    const MacOpenReply reply = macChooseFileDialog(options);
    if (reply.outcome != MacDialogOutcome::kFile)
        return;

    MacFileData data;
    uint64_t nLength = 0;
    if (macReadWholeFile(reply.file, data, nLength) != kMacNoErr)
        return; // unreadable: the kit stays as it is
    // Saves wait for the replacement, not for the dialog.
    CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    // A refused file leaves the current kit whole (the reader changes
    // nothing before it has accepted the block).
    loadKitData(data.get(), nLength);
}

} // namespace zf838
