// The bank chunk (all 32 patches, 9776 bytes) and the patch chunk (the
// current patch, 596 bytes): little-endian, tags at both ends and between
// the sections, the controller map and the editor's two flags.
#include "YP959/yp959synth.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"

#include <cstring>
#include <new>

namespace yp959 {

namespace {

constexpr int kTagSize = 8;
constexpr int kNameSize = 256;

// Bank layout.
constexpr uint32_t kBankCounts = 8;
constexpr uint32_t kBankNames = 20;
constexpr uint32_t kBankValues = kBankNames + kNumPrograms * kNameSize;                 // 8212
constexpr uint32_t kBankTag2 = kBankValues + kNumPrograms * kNumParameters * 4;        // 9492
constexpr uint32_t kBankMap = kBankTag2 + kTagSize;                                    // 9500
constexpr uint32_t kBankTag3 = kBankMap + kControllerMapSize * 2;                      // 9756
constexpr uint32_t kBankFlags = kBankTag3 + kTagSize;                                  // 9764
constexpr uint32_t kBankTag4 = kBankFlags + 4;                                         // 9768
static_assert(kBankTag4 + kTagSize == kBankChunkSize, "bank chunk layout");

// Patch layout.
constexpr uint32_t kPatchCounts = 8;
constexpr uint32_t kPatchName = 16;
constexpr uint32_t kPatchValues = kPatchName + kNameSize;                              // 272
constexpr uint32_t kPatchTag2 = kPatchValues + kNumParameters * 4;                     // 312
constexpr uint32_t kPatchMap = kPatchTag2 + kTagSize;                                  // 320
constexpr uint32_t kPatchTag3 = kPatchMap + kControllerMapSize * 2;                    // 576
constexpr uint32_t kPatchFlags = kPatchTag3 + kTagSize;                                // 584
constexpr uint32_t kPatchTag4 = kPatchFlags + 4;                                       // 588
static_assert(kPatchTag4 + kTagSize == kPatchChunkSize, "patch chunk layout");

void writeName(const char* strName, unsigned char* p)
{
    std::memset(p, 0, kNameSize);
    if (strName != nullptr)
        std::memcpy(p, strName, strnlen(strName, kNameSize - 1));
}

// A field that may lack its terminator: at most 255 characters are taken.
void readName(const unsigned char* p, char* strName)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(p), kNameSize - 1);
    std::memcpy(strName, p, n);
    strName[n] = 0;
}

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

} // namespace

void CZorvZub2Synth::writeLittleEndianWord(uint16_t n, unsigned char* p)
{
    p[0] = (unsigned char)n;
    p[1] = (unsigned char)(n >> 8);
}

void CZorvZub2Synth::writeLittleEndianDoubleWord(uint32_t n, unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(n >> (8 * i));
}

void CZorvZub2Synth::writeLittleEndianDouble(double f, unsigned char* p)
{
    uint64_t u;
    std::memcpy(&u, &f, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = (unsigned char)(u >> (8 * i));
}

void CZorvZub2Synth::readLittleEndianWord(uint16_t& n, const unsigned char* p)
{
    n = (uint16_t)(p[0] | (p[1] << 8));
}

void CZorvZub2Synth::readLittleEndianDoubleWord(uint32_t& n, const unsigned char* p)
{
    n = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void CZorvZub2Synth::readLittleEndianDouble(double& f, const unsigned char* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= (uint64_t)p[i] << (8 * i);
    std::memcpy(&f, &u, 8);
}

void CZorvZub2Synth::freeSerialisedData()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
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

void CZorvZub2Synth::writeMap(unsigned char* p) const
{
    for (int n = 0; n < kControllerMapSize; ++n)
        writeLittleEndianWord(m_Staged.nMap[n], p + 2 * n);
}

void CZorvZub2Synth::writeGuiFlags(unsigned char* p) const
{
    bool bLinear = false, bTips = false;
    if (m_ptrHost != nullptr)
        m_ptrHost->getGuiState(bLinear, bTips);
    writeLittleEndianWord(bLinear ? 1 : 0, p);
    writeLittleEndianWord(bTips ? 1 : 0, p + 2);
}

void CZorvZub2Synth::readGuiFlags(const unsigned char* p)
{
    uint16_t nLinear = 0;
    readLittleEndianWord(nLinear, p);
    // The stored tool-tip flag is read past: the editor always shows tips.
    if (m_ptrHost != nullptr)
        m_ptrHost->setGuiState(nLinear == 1, true);
}

// Both steps under the engine's lock, for callers that save outside a block
// (the plug-in's getChunk runs the steps itself, so blocks render beside
// it). A save only reads: no cut note.
unsigned char* CZorvZub2Synth::saveBank(uint32_t& nSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    captureChunk();
    return finishBank(nSize);
}

unsigned char* CZorvZub2Synth::savePatch(uint32_t& nSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    captureChunk();
    return finishPatch(nSize);
}

void CZorvZub2Synth::captureChunk()
{
    // A few hundred plain copies, cheap at the start of a block. Every
    // patch's values, not only the current one's: a MIDI program change in a
    // later block moves the values that blocks change to another patch while
    // the bank is still being written.
    for (int k = 0; k < kNumPrograms; ++k)
    {
        const CZorvAudioPluginPatch* ptrPatch = m_ptrPatchMemory->getPtrPatch(k);
        for (int i = 0; i < kNumParameters; ++i)
            m_Staged.nBankValues[k][i] = bitsOf(ptrPatch->getPtrParameter(i)->getFloatParameter());
    }
    for (int i = 0; i < kNumParameters; ++i)
        m_Staged.nPatchValues[i] = bitsOf(m_ptrCurrentParameters[i]->getFloatParameter());
    m_Staged.nPatch = m_nCurrentPatch.load();
    for (int n = 0; n < kControllerMapSize; ++n)
        m_Staged.nMap[n] =
            m_ptrControllerMap != nullptr ? (uint16_t)(m_ptrControllerMap[n] & 0xFFFF) : (uint16_t)0xFFFF;
    m_bStaged = true;
}

unsigned char* CZorvZub2Synth::takeStaged(uint32_t nChunkSize)
{
    if (!m_bStaged)
        return nullptr;
    m_bStaged = false;
    return newChunk(nChunkSize);
}

unsigned char* CZorvZub2Synth::finishBank(uint32_t& nSize)
{
    nSize = 0;
    unsigned char* p = takeStaged(kBankChunkSize);
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, m_strBankTag, kTagSize);
    writeLittleEndianDoubleWord(kNumPrograms, p + kBankCounts);
    writeLittleEndianDoubleWord(kNumParameters, p + kBankCounts + 4);
    writeLittleEndianDoubleWord(kControllerMapSize, p + kBankCounts + 8);
    for (int k = 0; k < kNumPrograms; ++k)
    {
        writeName(m_ptrPatchMemory->getPtrPatch(k)->getPtrName(), p + kBankNames + k * kNameSize);
        for (int i = 0; i < kNumParameters; ++i)
            writeLittleEndianDoubleWord(m_Staged.nBankValues[k][i], p + kBankValues + (k * kNumParameters + i) * 4);
    }
    std::memcpy(p + kBankTag2, m_strBankTag, kTagSize);
    writeMap(p + kBankMap);
    std::memcpy(p + kBankTag3, m_strBankTag, kTagSize);
    writeGuiFlags(p + kBankFlags);
    std::memcpy(p + kBankTag4, m_strBankTag, kTagSize);
    nSize = kBankChunkSize;
    return p;
}

unsigned char* CZorvZub2Synth::finishPatch(uint32_t& nSize)
{
    nSize = 0;
    unsigned char* p = takeStaged(kPatchChunkSize);
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, m_strPatchTag, kTagSize);
    writeLittleEndianDoubleWord(kNumParameters, p + kPatchCounts);
    writeLittleEndianDoubleWord(kControllerMapSize, p + kPatchCounts + 4);
    writeName(m_ptrPatchMemory->getPtrPatch(m_Staged.nPatch)->getPtrName(), p + kPatchName);
    for (int i = 0; i < kNumParameters; ++i)
        writeLittleEndianDoubleWord(m_Staged.nPatchValues[i], p + kPatchValues + i * 4);
    std::memcpy(p + kPatchTag2, m_strPatchTag, kTagSize);
    writeMap(p + kPatchMap);
    std::memcpy(p + kPatchTag3, m_strPatchTag, kTagSize);
    writeGuiFlags(p + kPatchFlags);
    std::memcpy(p + kPatchTag4, m_strPatchTag, kTagSize);
    nSize = kPatchChunkSize;
    return p;
}

// The whole image is checked before anything changes: size from the real
// byte count, the tag at both ends, the counts. The inner tags are not
// compared (images with damaged inner tags have always loaded).
int CZorvZub2Synth::loadBank(const unsigned char* ptrData, uint64_t nSize)
{
    if (ptrData == nullptr || nSize < kBankChunkSize || std::memcmp(ptrData, m_strBankTag, kTagSize) != 0 ||
        std::memcmp(ptrData + nSize - kTagSize, m_strBankTag, kTagSize) != 0)
        return 1;
    uint32_t nPatches = 0, nParameters = 0, nMap = 0;
    readLittleEndianDoubleWord(nPatches, ptrData + kBankCounts);
    readLittleEndianDoubleWord(nParameters, ptrData + kBankCounts + 4);
    readLittleEndianDoubleWord(nMap, ptrData + kBankCounts + 8);
    if (nPatches != kNumPrograms || nParameters != kNumParameters || nMap != kControllerMapSize)
        return 1;

    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const int bPrevious = m_bReady.exchange(0);
    m_bVoiceActive = 0;
    char strName[kNameSize];
    for (int k = 0; k < kNumPrograms; ++k)
    {
        CZorvAudioPluginPatch* ptrPatch = m_ptrPatchMemory->getPtrPatch(k);
        readName(ptrData + kBankNames + k * kNameSize, strName);
        ptrPatch->setPatchName(strName);
        for (int i = 0; i < kNumParameters; ++i)
        {
            uint32_t u = 0;
            readLittleEndianDoubleWord(u, ptrData + kBankValues + (k * kNumParameters + i) * 4);
            ptrPatch->getPtrParameter(i)->setFloatParameter(cleanValue(i, floatOf(u)));
        }
    }
    for (int n = 0; n < kControllerMapSize; ++n)
    {
        uint16_t w = 0;
        readLittleEndianWord(w, ptrData + kBankMap + 2 * n);
        setControllerBinding(n, w);
    }
    readGuiFlags(ptrData + kBankFlags);
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(m_nCurrentPatch.load());
    restoreReady(bPrevious);
    return 0;
}

int CZorvZub2Synth::loadPatch(const unsigned char* ptrData, uint64_t nSize, bool)
{
    if (ptrData == nullptr || nSize < kPatchChunkSize || std::memcmp(ptrData, m_strPatchTag, kTagSize) != 0 ||
        std::memcmp(ptrData + nSize - kTagSize, m_strPatchTag, kTagSize) != 0)
        return 1;
    uint32_t nParameters = 0, nMap = 0;
    readLittleEndianDoubleWord(nParameters, ptrData + kPatchCounts);
    readLittleEndianDoubleWord(nMap, ptrData + kPatchCounts + 4);
    if (nParameters != kNumParameters || nMap != kControllerMapSize)
        return 1;

    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const int bPrevious = m_bReady.exchange(0);
    m_bVoiceActive = 0;
    char strName[kNameSize];
    readName(ptrData + kPatchName, strName);
    m_ptrPatchMemory->getPtrPatch(m_nCurrentPatch.load())->setPatchName(strName);
    for (int i = 0; i < kNumParameters; ++i)
    {
        uint32_t u = 0;
        readLittleEndianDoubleWord(u, ptrData + kPatchValues + i * 4);
        m_ptrCurrentParameters[i]->setFloatParameter(cleanValue(i, floatOf(u)));
    }
    for (int n = 0; n < kControllerMapSize; ++n)
    {
        uint16_t w = 0;
        readLittleEndianWord(w, ptrData + kPatchMap + 2 * n);
        setControllerBinding(n, w);
    }
    readGuiFlags(ptrData + kPatchFlags);
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(m_nCurrentPatch.load());
    restoreReady(bPrevious);
    return 0;
}

} // namespace yp959
