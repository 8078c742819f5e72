// The bank and synth-patch blocks of the patch manager.
//
// Bank block:  tag(8) N1 N2 N3 T U M S X VST(9 x u32)
//              N1 names(256) N1*M values, N2 names N2*S values,
//              N3 names N3*X values, tag(8)
//              = 52 + N1(256 + 4M) + N2(256 + 4S) + N3(256 + 4X) bytes
// Synth patch: tag(8) S(u32) name(256) S values tag(8) = 276 + 4S bytes
//
// Integers are unsigned 32-bit and values the IEEE single-precision bit
// patterns of the floats, both least significant byte first whatever the
// machine's byte order.
#include "PluginFramework/PatchManager/zorvpatchmanager.h"

#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorvbytes.h"

#include <cmath>
#include <cstring>

namespace {

// Each stored name takes a fixed 256-byte field in both block kinds, with no length prefix and no
// terminator of its own.
const int kNameField = 256;
const int kTagSize = 8;
// Readers copy a name field into a buffer of this size; the static_assert keeps room for a full
// 256-character name plus its terminator.
const int kTextBuffer = CZorvAudioPluginParameter::kTextBufferSize;
static_assert(kTextBuffer >= kNameField + 1, "a stored name and its terminator fit a text buffer");

uint32_t floatBits(float fValue)
{
    // memcpy moves the float's exact 32 bits without breaking aliasing rules, so every bit
    // pattern, NaN included, reaches the block unchanged.
    uint32_t nBits;
    std::memcpy(&nBits, &fValue, sizeof(nBits));
    return nBits;
}

float bitsFloat(uint32_t nBits)
{
    float fValue;
    std::memcpy(&fValue, &nBits, sizeof(fValue));
    return fValue;
}

// The name followed by zero bytes; a 256-character name fills the field.
unsigned char* writeNameField(unsigned char* ptrWrite, const char* strName)
{
    // Zeroing first leaves every byte after the name zero, and a NULL name gives an all-zero
    // field.
    std::memset(ptrWrite, 0, kNameField);
    // Copying stops at 256 characters, so a name of exactly 256 characters leaves no zero byte in
    // the field.
    for (int i = 0; i < kNameField && strName != NULL && strName[i] != 0; ++i)
        ptrWrite[i] = (unsigned char)strName[i];
    return ptrWrite + kNameField;
}

// Ends at the first zero byte or after 256 characters, never later.
const unsigned char* readNameField(const unsigned char* ptrRead, char* strName)
{
    // The limit of 257 covers a 256-character field plus the terminator; strName must hold at
    // least that many bytes.
    zorvCopyText(strName, reinterpret_cast<const char*>(ptrRead), kNameField + 1);
    return ptrRead + kNameField;
}

unsigned char* writeU32(unsigned char* ptrWrite, uint32_t nValue)
{
    return ptrWrite + zorv::writeLittleEndian32(nValue, ptrWrite);
}

// A block of nSize bytes handed over in nLength bytes: at least nSize of them,
// with the tag at the start, at the end of the block and at the end of the
// bytes given.
bool taggedBlock(const unsigned char* ptrMemory, uint32_t nLength, uint64_t nSize, const unsigned char* ptrMagic)
{
    // The length test comes first so the three memcmp calls, which short-circuit behind it, stay
    // inside the bytes given. For a 296-byte block handed over in 300 bytes, the tag must sit at
    // 0, at 288 and at 292; when nLength equals nSize the two end checks read the same bytes.
    return (uint64_t)nLength >= nSize && nLength >= 2 * kTagSize &&
           std::memcmp(ptrMemory, ptrMagic, kTagSize) == 0 &&
           std::memcmp(ptrMemory + nLength - kTagSize, ptrMagic, kTagSize) == 0 &&
           std::memcmp(ptrMemory + nSize - kTagSize, ptrMagic, kTagSize) == 0;
}

// Names, then values, of every patch of one memory; a memory that does not
// exist (FX patches counted without FX parameters) leaves its share zero.
unsigned char* writeMemory(unsigned char* ptrWrite, CZorvAudioPluginPatchMemory* ptrMemory, int nPatches,
                           int nParameters)
{
    // All names come first, then all values patch by patch; bankNameOffset and bankValueOffset
    // depend on this order.
    for (int p = 0; p < nPatches; ++p)
        ptrWrite = writeNameField(ptrWrite, ptrMemory != NULL ? ptrMemory->getPtrPatch(p)->getPtrName() : "");
    for (int p = 0; p < nPatches; ++p) {
        for (int k = 0; k < nParameters; ++k) {
            // A missing memory still writes its zero values, so the block keeps the size its
            // counts give.
            const float fValue = ptrMemory != NULL ? ptrMemory->getPtrPatch(p)->getPtrParameter(k)->getFloatParameter() : 0.0f;
            ptrWrite = writeU32(ptrWrite, floatBits(fValue));
        }
    }
    return ptrWrite;
}

// Only names, float values and edit status change; ints, doubles, displays
// and dirty flags keep what they held.
const unsigned char* readMemory(const unsigned char* ptrRead, CZorvAudioPluginPatchMemory* ptrMemory, int nPatches,
                                int nParameters)
{
    // The name is read into this buffer before setPatchName, so a field without a terminator never
    // reaches the patch unbounded.
    char strName[kTextBuffer];
    for (int p = 0; p < nPatches; ++p) {
        ptrRead = readNameField(ptrRead, strName);
        // With no memory the name is still read and skipped, so the following sections stay
        // aligned.
        if (ptrMemory != NULL) {
            ptrMemory->getPtrPatch(p)->setPatchName(strName);
            ptrMemory->getPtrPatch(p)->setEditStatus(false);
        }
    }
    for (int p = 0; p < nPatches; ++p) {
        for (int k = 0; k < nParameters; ++k) {
            if (ptrMemory != NULL) {
                CZorvAudioPluginParameter* ptrParameter = ptrMemory->getPtrPatch(p)->getPtrParameter(k);
                // The value is assembled least significant byte first whatever the host's byte
                // order, then turned back into the float it was written from.
                ptrParameter->setNormalisedParameter(bitsFloat(zorv::readLittleEndian32(ptrRead)));
            }
            // The pointer advances even when there is no memory to fill, keeping the next
            // section's offset right.
            ptrRead += 4;
        }
    }
    return ptrRead;
}

} // namespace

// ---------------------------------------------------------------------------
// Byte order

int CZorvAudioPluginPatchManager::readLittleEndianWord(uint16_t& nValue, const unsigned char* ptrMemory)
{
    // Each helper returns its byte count so a caller can add it straight to a read or write
    // pointer.
    nValue = zorv::readLittleEndian16(ptrMemory);
    return 2;
}

int CZorvAudioPluginPatchManager::readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* ptrMemory)
{
    nValue = zorv::readLittleEndian32(ptrMemory);
    return 4;
}

int CZorvAudioPluginPatchManager::readLittleEndianDouble(double& dValue, const unsigned char* ptrMemory)
{
    dValue = zorv::readLittleEndianDouble(ptrMemory);
    return 8;
}

int CZorvAudioPluginPatchManager::writeLittleEndianWord(uint16_t nValue, unsigned char* ptrMemory)
{
    return zorv::writeLittleEndian16(nValue, ptrMemory);
}

int CZorvAudioPluginPatchManager::writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* ptrMemory)
{
    return zorv::writeLittleEndian32(nValue, ptrMemory);
}

int CZorvAudioPluginPatchManager::writeLittleEndianDouble(double dValue, unsigned char* ptrMemory)
{
    return zorv::writeLittleEndianDouble(dValue, ptrMemory);
}

// ---------------------------------------------------------------------------
// Bank block

void CZorvAudioPluginPatchManager::getBankCounts(uint32_t counts[9]) const
{
    // This order is the order of the nine counts in the block header (N1 N2 N3 T U M S X VST);
    // writeBankImage writes it and checkBank compares it, so reordering changes the format and
    // refuses older blocks.
    const int nCounts[9] = {m_nMultiPatches,    m_nSynthPatches, m_nFXpatches,    m_nTimbres,     m_nFXunits,
                            m_nMultiParameters, m_nSynthParameters, m_nFXparameters, m_nVSTparameters};
    for (int i = 0; i < 9; ++i)
        counts[i] = (uint32_t)nCounts[i];
}

void CZorvAudioPluginPatchManager::filesaveBank(unsigned char* ptrMemory, const unsigned char* ptrMagic)
{
    ZORV_ASSERT(ptrMagic!=NULL);
    ZORV_ASSERT(ptrMemory!=NULL);
    // A zero size means there is nothing to write, and a NULL buffer or tag is ignored in release
    // builds where the asserts are gone.
    if (ptrMemory == NULL || ptrMagic == NULL || m_nSizeBank <= 0)
        return;
    // The block holds exactly what is playing, whatever the edit statuses
    // and memory protection say.
    saveMultiPatch(m_nCurrentMultiPatch, true);

    std::memset(ptrMemory, 0, (size_t)m_nSizeBank);
    unsigned char* ptrWrite = writeBankImage(ptrMemory, ptrMagic);
    // The writer's end must land exactly m_nSizeBank bytes in; a change to the layout here needs
    // the same change to that size.
    ZORV_ASSERT(ptrWrite-ptrMemory==m_nSizeBank);
    (void)ptrWrite;
}

unsigned char* CZorvAudioPluginPatchManager::writeBankImage(unsigned char* ptrMemory, const unsigned char* ptrMagic) const
{
    // Unlike filesaveBank, this forces no save, so it writes the stored patches even if the edit
    // buffer holds newer edits.
    unsigned char* ptrWrite = ptrMemory;
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
    ptrWrite += kTagSize;
    uint32_t counts[9];
    getBankCounts(counts);
    for (uint32_t nCount : counts)
        ptrWrite = writeU32(ptrWrite, nCount);
    // Multi, synth, FX: filerecallBank reads the sections back in this same order.
    ptrWrite = writeMemory(ptrWrite, m_ptrMultiPatchMemory, m_nMultiPatches, m_nMultiParameters);
    ptrWrite = writeMemory(ptrWrite, m_ptrSynthPatchMemory, m_nSynthPatches, m_nSynthParameters);
    ptrWrite = writeMemory(ptrWrite, m_ptrFXpatchMemory, m_nFXpatches, m_nFXparameters);
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
    return ptrWrite + kTagSize;
}

size_t CZorvAudioPluginPatchManager::bankNameOffset(bool bSynth, int nPatch) const
{
    // Bytes the whole multi section takes; synth names start after it. With M = 3 and N1 = 2 this
    // is 2 × (256 + 12) = 536.
    const size_t nMulti = (size_t)m_nMultiPatches * (kNameField + 4 * (size_t)m_nMultiParameters);
    // The header is 8 + 36 = 44 bytes. With the numbers above, synth patch 1's name starts at 44 +
    // 536 + 256 = 836.
    return kTagSize + 9 * 4 + (bSynth ? nMulti : 0) + (size_t)nPatch * kNameField;
}

size_t CZorvAudioPluginPatchManager::bankValueOffset(bool bSynth, int nPatch, int k) const
{
    const int nPatches = bSynth ? m_nSynthPatches : m_nMultiPatches;
    const int nParameters = bSynth ? m_nSynthParameters : m_nMultiParameters;
    // Values follow all names of the section. With N1 = 2, M = 3, N2 = 4, S = 5: synth patch 1,
    // value 2 is at 580 + 1024 + 4 × (5 + 2) = 1632.
    return bankNameOffset(bSynth, 0) + (size_t)nPatches * kNameField +
           4 * ((size_t)nPatch * (size_t)nParameters + (size_t)k);
}

void CZorvAudioPluginPatchManager::storeNameField(unsigned char* ptrField, const char* strName)
{
    writeNameField(ptrField, strName);
}

void CZorvAudioPluginPatchManager::synthPatchBlock(const unsigned char* ptrNameField, const unsigned char* ptrValues,
                                                   unsigned char* ptrMemory, const unsigned char* ptrMagic) const
{
    // Any NULL pointer leaves ptrMemory untouched.
    if (ptrNameField == NULL || ptrValues == NULL || ptrMemory == NULL || ptrMagic == NULL)
        return;
    std::memset(ptrMemory, 0, (size_t)m_nSizeSynthPatch);
    unsigned char* ptrWrite = ptrMemory;
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
    ptrWrite += kTagSize;
    ptrWrite = writeU32(ptrWrite, (uint32_t)m_nSynthParameters);
    // The name field and the values are copied as raw bytes, already little-endian, so a synth
    // patch taken from a bank needs no decoding and re-encoding.
    std::memcpy(ptrWrite, ptrNameField, kNameField);
    ptrWrite += kNameField;
    std::memcpy(ptrWrite, ptrValues, 4 * (size_t)m_nSynthParameters);
    ptrWrite += 4 * (size_t)m_nSynthParameters;
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
}

void CZorvAudioPluginPatchManager::synthPatchFromBank(const unsigned char* ptrBank, int nSynthPatch,
                                                      unsigned char* ptrMemory, const unsigned char* ptrMagic) const
{
    // An out-of-range patch number writes nothing to ptrMemory.
    if (ptrBank == NULL || nSynthPatch < 0 || nSynthPatch >= m_nSynthPatches)
        return;
    // A synth patch's values lie in S × 4 contiguous bytes of the bank, so the address of value 0
    // is enough.
    synthPatchBlock(ptrBank + bankNameOffset(true, nSynthPatch), ptrBank + bankValueOffset(true, nSynthPatch, 0),
                    ptrMemory, ptrMagic);
}

bool CZorvAudioPluginPatchManager::checkBank(const unsigned char* ptrMemory, const unsigned char* ptrMagic,
                                            uint32_t nLength) const
{
    if (ptrMemory == NULL || ptrMagic == NULL || m_nSizeBank <= 0)
        return false;
    // Everything is checked before anything is written, against the bytes
    // really given: a short block is refused instead of read past its end.
    if (!taggedBlock(ptrMemory, nLength, (uint64_t)m_nSizeBank, ptrMagic))
        return false;
    uint32_t counts[9];
    getBankCounts(counts);
    for (int i = 0; i < 9; ++i) {
        // The counts sit at offset 8 + 4i; any mismatch means the block was laid out for another
        // configuration and its offsets cannot be trusted.
        if (zorv::readLittleEndian32(ptrMemory + kTagSize + 4 * i) != counts[i])
            return false;
    }
    return true;
}

int CZorvAudioPluginPatchManager::filerecallBank(const unsigned char* ptrMemory, const unsigned char* ptrMagic,
                                                 uint32_t nLength)
{
    ZORV_ASSERT(ptrMemory!=NULL);
    ZORV_ASSERT(ptrMagic!=NULL);
    if (!checkBank(ptrMemory, ptrMagic, nLength))
        return 1;

    // Skips the 8-byte tag and the 36 bytes of counts that checkBank has already verified.
    const unsigned char* ptrRead = ptrMemory + kTagSize + 4 * 9;
    ptrRead = readMemory(ptrRead, m_ptrMultiPatchMemory, m_nMultiPatches, m_nMultiParameters);
    ptrRead = readMemory(ptrRead, m_ptrSynthPatchMemory, m_nSynthPatches, m_nSynthParameters);
    ptrRead = readMemory(ptrRead, m_ptrFXpatchMemory, m_nFXpatches, m_nFXparameters);
    // The trailing tag was checked by taggedBlock; only the pointer moves past it.
    ptrRead += kTagSize;
    ZORV_ASSERT(ptrRead-ptrMemory==m_nSizeBank);
    return 0;
}

// ---------------------------------------------------------------------------
// Synth-patch block

void CZorvAudioPluginPatchManager::filesaveSynthPatch(int nSourceSynthPatch, unsigned char* ptrMemory,
                                                      const unsigned char* ptrMagic)
{
    ZORV_ASSERT(nSourceSynthPatch>=0 && nSourceSynthPatch<m_nSynthPatches);
    ZORV_ASSERT(ptrMemory!=NULL);
    ZORV_ASSERT(ptrMagic!=NULL);
    if (nSourceSynthPatch < 0 || nSourceSynthPatch >= m_nSynthPatches || ptrMemory == NULL || ptrMagic == NULL)
        return;
    // As in filesaveBank, the forced save puts the edit buffer into the stored patches first, so a
    // synth patch a timbre is playing is written with its current values.
    saveMultiPatch(m_nCurrentMultiPatch, true);

    std::memset(ptrMemory, 0, (size_t)m_nSizeSynthPatch);
    unsigned char* ptrWrite = ptrMemory;
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
    ptrWrite += kTagSize;
    ptrWrite = writeU32(ptrWrite, (uint32_t)m_nSynthParameters);
    CZorvAudioPluginPatch* ptrPatch = m_ptrSynthPatchMemory->getPtrPatch(nSourceSynthPatch);
    ptrWrite = writeNameField(ptrWrite, ptrPatch->getPtrName());
    for (int k = 0; k < m_nSynthParameters; ++k)
        ptrWrite = writeU32(ptrWrite, floatBits(ptrPatch->getPtrParameter(k)->getFloatParameter()));
    std::memcpy(ptrWrite, ptrMagic, kTagSize);
    ptrWrite += kTagSize;
    ZORV_ASSERT(ptrWrite-ptrMemory==m_nSizeSynthPatch);
}

int CZorvAudioPluginPatchManager::filerecallSynthPatch(int nTargetSynthPatch, const unsigned char* ptrMemory,
                                                       const unsigned char* ptrMagic, uint32_t nLength)
{
    ZORV_ASSERT(ptrMemory!=NULL);
    ZORV_ASSERT(nTargetSynthPatch>=-1 && nTargetSynthPatch<m_nSynthPatches);
    ZORV_ASSERT(ptrMagic!=NULL);
    // Target -1 is allowed here and means validate only.
    if (ptrMemory == NULL || ptrMagic == NULL || nTargetSynthPatch < -1 || nTargetSynthPatch >= m_nSynthPatches)
        return 1;
    if (!taggedBlock(ptrMemory, nLength, (uint64_t)m_nSizeSynthPatch, ptrMagic))
        return 1;
    // The parameter count right after the tag must equal this instrument's S; a block built for
    // another count is refused.
    if (zorv::readLittleEndian32(ptrMemory + kTagSize) != (uint32_t)m_nSynthParameters)
        return 1;
    // Target -1: the block is only tested.
    if (nTargetSynthPatch == -1)
        return 0;

    CZorvAudioPluginPatch* ptrPatch = m_ptrSynthPatchMemory->getPtrPatch(nTargetSynthPatch);
    char strName[kTextBuffer];
    // The name field starts after the tag and the 4-byte count, at offset 12.
    const unsigned char* ptrRead = readNameField(ptrMemory + kTagSize + 4, strName);
    ptrPatch->setPatchName(strName);
    // Only the stored patch changes; the edit buffer is not touched here.
    ptrPatch->setEditStatus(false);
    for (int k = 0; k < m_nSynthParameters; ++k) {
        CZorvAudioPluginParameter* ptrParameter = ptrPatch->getPtrParameter(k);
        ptrParameter->setNormalisedParameter(bitsFloat(zorv::readLittleEndian32(ptrRead)));
        ptrRead += 4;
    }
    // The trailing tag was already checked; the assert then confirms the read covered 276 + 4S
    // bytes.
    ptrRead += kTagSize;
    ZORV_ASSERT(ptrRead-ptrMemory==m_nSizeSynthPatch);
    return 0;
}
