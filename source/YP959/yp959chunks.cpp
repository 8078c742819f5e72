// The engine's side of the bank and patch chunks: what a save copies and
// what a load applies. The bytes are the codec's (yp959chunkcodec.h).
#include "YP959/yp959synth.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "YP959/yp959chunkcodec.h"

#include <cstring>
#include <new>

namespace yp959 {

namespace {

float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void copyName(const char* strName, char* strOut)
{
    const size_t n = strName != nullptr ? strnlen(strName, ChunkImage::kNameSize - 1) : 0;
    std::memcpy(strOut, strName, n);
    strOut[n] = '\0';
}

} // namespace

void CZorvZub2Synth::freeSerialisedData()
{
    // Guarded as the save that wrote the bytes was (newChunk): no block
    // reads them, so the engine lock, which would cost a block, is not taken.
    delete[] m_ptrChunk;
    m_ptrChunk = nullptr;
}

unsigned char* CZorvZub2Synth::newChunk(uint32_t nSize)
{
    delete[] m_ptrChunk;
    m_ptrChunk = new (std::nothrow) unsigned char[nSize]();
    if (g_checkMemoryAllocation() == 0 || m_ptrChunk == nullptr)
    {
        delete[] m_ptrChunk;
        m_ptrChunk = nullptr;
    }
    return m_ptrChunk;
}

// Under the engine's lock, for callers that save outside a block (the
// plug-in's getChunk saves from the copy blocks publish, so blocks render
// beside it). A save only reads: no cut note.
unsigned char* CZorvZub2Synth::saveBank(uint32_t& nSize)
{
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    captureChunk(m_Staged);
    return finishChunk(true, nSize);
}

unsigned char* CZorvZub2Synth::savePatch(uint32_t& nSize)
{
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    captureChunk(m_Staged);
    return finishChunk(false, nSize);
}

void CZorvZub2Synth::captureChunk(StagedChunk& staged) const
{
    // A few hundred plain copies, cheap at the end of a block. Every
    // patch's values, not only the current one's: a MIDI program change in a
    // later block moves the values that blocks change to another patch while
    // the bank is still being written.
    if (m_ptrPatchMemory == nullptr || m_ptrCurrentParameters == nullptr)
    {
        // An engine that could not start: nothing to save but zeros.
        std::memset(&staged, 0, sizeof(staged));
        return;
    }
    for (int k = 0; k < kNumPrograms; ++k)
    {
        const CZorvAudioPluginPatch* ptrPatch = m_ptrPatchMemory->getPtrPatch(k);
        for (int i = 0; i < kNumParameters; ++i)
            staged.nBankValues[k][i] = bitsOf(ptrPatch->getPtrParameter(i)->getFloatParameter());
    }
    for (int i = 0; i < kNumParameters; ++i)
        staged.nPatchValues[i] = bitsOf(m_ptrCurrentParameters[i]->getFloatParameter());
    staged.nPatch = m_nCurrentPatch.load();
    for (int n = 0; n < kControllerMapSize; ++n)
        staged.nMap[n] =
            m_ptrControllerMap != nullptr ? (uint16_t)(m_ptrControllerMap[n] & 0xFFFF) : (uint16_t)0xFFFF;
}

void CZorvZub2Synth::applyWrite(StagedChunk& staged, int nIndex, float fValue)
{
    // A write lands in the current patch's values as the engine stores it.
    if (nIndex < 0 || nIndex >= kNumParameters)
        return;
    const uint32_t nBits = bitsOf(writtenValue(nIndex, fValue));
    staged.nPatchValues[nIndex] = nBits;
    if (staged.nPatch >= 0 && staged.nPatch < kNumPrograms)
        staged.nBankValues[staged.nPatch][nIndex] = nBits;
}

uint32_t CZorvZub2Synth::stagedLength(bool bBank)
{
    return chunkSize(bBank ? ChunkKind::Bank : ChunkKind::Patch);
}

bool CZorvZub2Synth::writeStaged(const StagedChunk& staged, bool bBank, unsigned char* ptrOut)
{
    if (ptrOut == nullptr)
        return false;
    // As newChunk's buffer: every byte the codec leaves is 0.
    std::memset(ptrOut, 0, chunkSize(bBank ? ChunkKind::Bank : ChunkKind::Patch));
    encodeStaged(staged, bBank, ptrOut);
    return true;
}

unsigned char* CZorvZub2Synth::finishChunk(bool bBank, uint32_t& nSize)
{
    nSize = 0;
    const ChunkKind kind = bBank ? ChunkKind::Bank : ChunkKind::Patch;
    unsigned char* p = newChunk(chunkSize(kind));
    if (p == nullptr)
        return nullptr;
    encodeStaged(m_Staged, bBank, p);
    nSize = chunkSize(kind);
    return p;
}

void CZorvZub2Synth::encodeStaged(const StagedChunk& staged, bool bBank, unsigned char* p)
{
    const ChunkKind kind = bBank ? ChunkKind::Bank : ChunkKind::Patch;
    ChunkImage image{};
    if (bBank)
        for (int k = 0; k < kNumPrograms; ++k)
        {
            copyName(m_ptrPatchMemory->getPtrPatch(k)->getPtrName(), image.strNames[k]);
            std::memcpy(image.nValues[k], staged.nBankValues[k], sizeof(image.nValues[k]));
        }
    else
    {
        const int nPatch = staged.nPatch >= 0 && staged.nPatch < kNumPrograms ? staged.nPatch : 0;
        copyName(m_ptrPatchMemory->getPtrPatch(nPatch)->getPtrName(), image.strNames[0]);
        std::memcpy(image.nValues[0], staged.nPatchValues, sizeof(image.nValues[0]));
    }
    std::memcpy(image.nMap, staged.nMap, sizeof(image.nMap));
    bool bLinear = false, bTips = false;
    if (m_ptrHost != nullptr)
        m_ptrHost->getGuiState(bLinear, bTips);
    image.nLinearKnobs = bLinear ? 1 : 0;
    image.nToolTips = bTips ? 1 : 0;
    encodeChunk(kind, image, p);
}

int CZorvZub2Synth::loadBank(const unsigned char* ptrData, uint64_t nSize)
{
    return loadChunk(true, ptrData, nSize);
}

int CZorvZub2Synth::loadPatch(const unsigned char* ptrData, uint64_t nSize, bool)
{
    return loadChunk(false, ptrData, nSize);
}

int CZorvZub2Synth::loadChunk(bool bBank, const unsigned char* ptrData, uint64_t nSize)
{
    // The whole chunk is checked before anything changes.
    ChunkImage image{};
    if (!decodeChunk(bBank ? ChunkKind::Bank : ChunkKind::Patch, ptrData, nSize, image))
        return 1;

    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    const int bPrevious = m_bReady.exchange(0);
    m_bVoiceActive = 0;
    if (bBank)
        for (int k = 0; k < kNumPrograms; ++k)
        {
            CZorvAudioPluginPatch* ptrPatch = m_ptrPatchMemory->getPtrPatch(k);
            ptrPatch->setPatchName(image.strNames[k]);
            for (int i = 0; i < kNumParameters; ++i)
                ptrPatch->getPtrParameter(i)->setFloatParameter(cleanValue(i, floatOf(image.nValues[k][i])));
        }
    else
    {
        m_ptrPatchMemory->getPtrPatch(m_nCurrentPatch.load())->setPatchName(image.strNames[0]);
        for (int i = 0; i < kNumParameters; ++i)
            m_ptrCurrentParameters[i]->setFloatParameter(cleanValue(i, floatOf(image.nValues[0][i])));
    }
    for (int n = 0; n < kControllerMapSize; ++n)
        setControllerBinding(n, image.nMap[n]);
    // The stored tool-tip flag is read past: the editor always shows tips.
    if (m_ptrHost != nullptr)
        m_ptrHost->setGuiState(image.nLinearKnobs == 1, true);
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(m_nCurrentPatch.load());
    restoreReady(bPrevious);
    return 0;
}

} // namespace yp959
