// Pad samples: loading a mono 16-bit WAV or AIFF file into a pad, and
// clearing a pad.
#include "ZF838/zf838synth.h"

#include "ZF838/zf838editor.h"
#include "PluginFramework/zorvbytes.h"
#include "PluginFramework/zorvreadyhold.h"
#include "PluginFramework/Wave/zorvwave2.h"
#include "PluginFramework/zorvsaveshold.h"
#include "macos/macdialogs.h"
#include "macos/macfiles.h"

#include <cstring>

namespace zf838 {

namespace {

// Copies at most 255 characters and terminates; the pad name buffers hold 256.
void copyPadName(char* strBuffer, const char* strText, size_t nMax)
{
    if (strBuffer == nullptr)
        return;
    size_t n = 0;
    while (n < nMax && n < 255 && strText[n] != '\0')
    {
        strBuffer[n] = strText[n];
        ++n;
    }
    strBuffer[n] = '\0';
}

// The sample width a WAV or AIFF image's header declares, 0 when it has no
// readable header: a file the reader refused may still be refused for its
// width, which the pad names apart from other damage.
unsigned declaredSampleWidth(const unsigned char* ptrBytes, uint64_t nLength)
{
    uint64_t nOffset = 0;
    uint32_t nSize = 0;
    if (nLength < 12)
        return 0;
    if (std::memcmp(ptrBytes, "RIFF", 4) == 0 &&
        CZorvWave::findWavSubChunk(ptrBytes, nLength, "fmt ", nOffset, nSize) && nSize >= 16 &&
        nOffset + 16 <= nLength)
        return zorv::readLittleEndian16(ptrBytes + nOffset + 14);
    if (std::memcmp(ptrBytes, "FORM", 4) == 0 &&
        CZorvWave::findAiffSubChunk(ptrBytes, nLength, "COMM", nOffset, nSize) && nSize >= 18 &&
        nOffset + 18 <= nLength)
        return zorv::readBigEndian16(ptrBytes + nOffset + 6);
    return 0;
}

} // namespace

void CZorvZF838synth::emptyPad(int nPad)
{
    if (m_ptrPadWaves != nullptr)
        m_ptrPadWaves[nPad].init();
    m_ptrPadData[nPad] = nullptr;
    m_ptrPadInfo[nPad] = nullptr;
}

void CZorvZF838synth::loadWaveData(int nPad, char* strName)
{
    if (nPad < 0 || nPad >= kNumPads || m_ptrPadWaves == nullptr)
        return;

    MacOpenDialogOptions options;
    options.clientName = "ZF838";
    options.windowTitle = "Load pad";
    options.message = "Choose an audio file to load";
    options.preferenceKey = 1;
    options.filter = macFilterWavAiff();
    const MacOpenReply reply = macChooseFileDialog(options);
    if (reply.outcome != MacDialogOutcome::kFile)
        return; // cancelled: nothing changes, the voices keep sounding

    // Saves wait for the replacement, not for the dialog.
    CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    CZorvReadyHold ready(m_bReady);

    const char* strResult = nullptr;
    MacFileData data;
    uint64_t nLength = 0;
    if (macReadWholeFile(reply.file, data, nLength) != kMacNoErr)
    {
        emptyPad(nPad);
        strResult = "Error!";
    }
    else
    {
        emptyPad(nPad);
        CZorvWave& wave = m_ptrPadWaves[nPad];
        const unsigned char* ptrBytes = data.get();
        int nCode = wave.load(ptrBytes, nLength, kAudioFileFormatWAV);
        if (nCode != 0)
        {
            // A failed WAV parse may have left state behind; start clean.
            wave.init();
            nCode = wave.load(ptrBytes, nLength, kAudioFileFormatAIFF);
        }
        if (nCode != 0)
        {
            emptyPad(nPad);
            const unsigned nWidth = declaredSampleWidth(ptrBytes, nLength);
            strResult = nWidth != 0 && nWidth != 16 ? "Not 16bit!" : "Bad File!";
        }
        else
        {
            const SAMPLEINFO* ptrInfo = wave.queryState();
            if (ptrInfo->byChannels >= 2)
            {
                emptyPad(nPad);
                strResult = "Not Mono!";
            }
            else if (ptrInfo->byBitsPerSample != 16)
            {
                emptyPad(nPad);
                strResult = "Not 16bit!";
            }
            else if (ptrInfo->dwNumSamples == 0 || ptrInfo->dwSampleRate == 0 || !wave.isWaveLoaded())
            {
                // Nothing to play, or no rate to play it at.
                emptyPad(nPad);
                strResult = "Bad File!";
            }
            else if (ptrInfo->wSampleRate == 0)
            {
                // 65536, 131072, ... Hz: the kit's 16-bit rate field would
                // read 0, which a kit reader refuses; such a pad could be
                // played but not saved.
                emptyPad(nPad);
                strResult = "Bad Rate!";
            }
            else
            {
                m_ptrPadInfo[nPad] = const_cast<SAMPLEINFO*>(ptrInfo);
                m_ptrPadData[nPad] = wave.getPtr2Samples();
                strResult = reply.file.name.c_str();
            }
        }
    }
    // A pad shows at most 63 characters of its file's name.
    copyPadName(strName, strResult, 63);
    panic();
}

void CZorvZF838synth::clearWaveData(int nPad)
{
    if (nPad < 0 || nPad >= kNumPads)
        return;
    CZorvSavesHeld<CZorvAudioPluginHost> held(m_ptrHost);
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    CZorvReadyHold ready(m_bReady);
    emptyPad(nPad);
    panic();
}

} // namespace zf838
