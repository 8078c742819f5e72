#include "PluginFramework/Wave/zorvwave2.h"

#include "PluginFramework/zorvbytes.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macfiles.h"

#include <cstring>
#include <new>

namespace
{

using zorv::inside;

// Reads from an image take absolute offsets; the caller has checked that the
// range lies inside the image first.
bool idIs(const unsigned char* p, const char* strId) { return std::memcmp(p, strId, 4) == 0; }

// Walk of the RIFF or IFF chunk list from offset 12. Each step moves past the
// 8-byte header, the data and the pad byte of an odd size; the step is at
// least 8 bytes and computed in 64 bits, so a size near 2^32 can neither wrap
// the offset backwards nor keep the walk on the same chunk.
bool findChunk(const unsigned char* ptrImage, uint64_t nLength, const char* strId, bool bBigEndian,
               uint64_t& nDataOffset, uint32_t& nSize)
{
    if (ptrImage == nullptr)
        return false;
    uint64_t nOffset = 12;
    while (inside(nOffset, 8, nLength)) {
        const unsigned char* p = ptrImage + nOffset;
        uint32_t nChunkSize = bBigEndian ? zorv::readBigEndian32(p + 4) : zorv::readLittleEndian32(p + 4);
        if (idIs(p, strId)) {
            if (nChunkSize == 0)
                return false;   // a chunk of size 0 reads as missing
            nDataOffset = nOffset + 8;
            nSize = nChunkSize;
            return true;
        }
        nOffset += 8 + uint64_t(nChunkSize) + (nChunkSize & 1u);
    }
    return false;
}

// Converts the 80-bit extended sample rate of an AIFF "COMM" chunk. The rate is
// the top 32 mantissa bits shifted right by (30 - e), rounding on the last bit
// shifted out, where e is the low byte of the exponent (the exponent bias 16383
// is 0x3FFF, so a rate of 2^k Hz with k >= 1 has low byte k - 1). A shift
// below 0 cannot be expressed in 32 bits: such a rate is refused.
bool aiffRate(const unsigned char* p, uint32_t& nRate)
{
    // A rate with its sign bit set, or an exponent whose high byte is not
    // that of 2^1 .. 2^256, is no rate at all: the low byte alone would read
    // it as some plausible rate.
    if (p[0] != 0x40)
        return false;
    unsigned nExponent = p[1];
    uint32_t nMantissa = zorv::readBigEndian32(p + 2);
    if (nExponent > 30)
        return false;
    unsigned nShift = 30 - nExponent;
    if (nShift == 0) {
        nRate = nMantissa;
        return true;
    }
    uint32_t nLastOut = (nMantissa >> (nShift - 1)) & 1u;
    // With a shift of at least 1 the quotient is below 2^31, so adding 1 cannot wrap.
    nRate = (nMantissa >> nShift) + nLastOut;
    return true;
}

// A file rate the instruments can play: above 0 and at most 655350 Hz. Rates
// beyond (0xFFFFFFFF, 2^31, ...) are damaged headers, not recordings.
bool playableRate(uint32_t nRate)
{
    return nRate > 0 && nRate <= kWaveMaxSampleRate;
}

// A declared loop the players cannot play (reversed, starting past the last
// frame, or naming markers the file does not hold) becomes the whole sample
// without a loop, as a file without a loop reads: a held note would otherwise
// repeat one frame and output a constant.
void wholeSampleWithoutLoop(SAMPLEINFO& info, uint32_t nFrames)
{
    info.dwLoopStart = 0;
    info.dwLoopEnd = nFrames - 1;
    info.dwLoopType = 0;
}

}  // namespace

namespace
{

// A new sample buffer holding nBytes of a file's sample data in the wave's own
// form: 8-bit samples unsigned around 128, 16-bit ones in machine order. AIFF
// stores signed bytes and big-endian words, WAV unsigned bytes and
// little-endian words. Null when the buffer cannot be had.
int16_t* readSampleData(const unsigned char* src, uint64_t nBytes, int nBits, bool bAiff)
{
    int16_t* ptrData = zorvAllocateSampleBuffer(nBytes);
    if (ptrData == nullptr)
        return nullptr;
    if (nBits == 8) {
        unsigned char* dst = reinterpret_cast<unsigned char*>(ptrData);
        for (uint64_t i = 0; i < nBytes; ++i)
            dst[i] = bAiff ? uint8_t(src[i] + 128) : src[i];
    } else {
        for (uint64_t i = 0; i < nBytes / 2; ++i)
            ptrData[i] = int16_t(bAiff ? zorv::readBigEndian16(src + 2 * i) : zorv::readLittleEndian16(src + 2 * i));
    }
    return ptrData;
}

}  // namespace

CZorvWave::CZorvWave()
    : m_nStatus(0), m_sampleInfo(), m_ptrData(nullptr), m_nDataBytes(0)
{
}

CZorvWave::~CZorvWave()
{
    zorvFreeSampleBuffer(m_ptrData);
}

int CZorvWave::init()
{
    if (m_nStatus == 1)
        clearWave();
    m_nStatus = 1;
    return 0;
}

void CZorvWave::clearWave()
{
    m_sampleInfo = SAMPLEINFO();
    zorvFreeSampleBuffer(m_ptrData);
    m_ptrData = nullptr;
    m_nDataBytes = 0;
}

int CZorvWave::queryState(SAMPLEINFO& info) const
{
    info = m_sampleInfo;
    return m_nStatus;
}

void CZorvWave::adopt(const SAMPLEINFO& info, int16_t* ptrData, uint64_t nDataBytes)
{
    zorvFreeSampleBuffer(m_ptrData);
    m_sampleInfo = info;
    m_ptrData = ptrData;
    m_nDataBytes = nDataBytes;
}

bool CZorvWave::findWavSubChunk(const unsigned char* ptrImage, uint64_t nLength, const char* strId,
                                uint64_t& nDataOffset, uint32_t& nSize)
{
    return findChunk(ptrImage, nLength, strId, false, nDataOffset, nSize);
}

bool CZorvWave::findAiffSubChunk(const unsigned char* ptrImage, uint64_t nLength, const char* strId,
                                 uint64_t& nDataOffset, uint32_t& nSize)
{
    return findChunk(ptrImage, nLength, strId, true, nDataOffset, nSize);
}

int CZorvWave::load(const unsigned char* ptrImage, uint64_t nLength, eAudioFileFormat format)
{
    if (ptrImage == nullptr)
        return kWaveErrMalformed;
    return format == kAudioFileFormatWAV ? loadWav(ptrImage, nLength) : loadAiff(ptrImage, nLength);
}

int CZorvWave::loadWav(const unsigned char* img, uint64_t nLength)
{
    if (nLength < 12 || !idIs(img, "RIFF"))
        return kWaveErrMalformed;
    // Stored files rely on the RIFF size being exact: length - 8, no more, no less.
    if (uint64_t(zorv::readLittleEndian32(img + 4)) + 8 != nLength)
        return kWaveErrMalformed;
    if (!idIs(img + 8, "WAVE"))
        return kWaveErrNotWave;

    uint64_t nFmt = 0;
    uint32_t nFmtSize = 0;
    if (!findWavSubChunk(img, nLength, "fmt ", nFmt, nFmtSize) || (nFmtSize != 16 && nFmtSize != 18) ||
        !inside(nFmt, nFmtSize, nLength))
        return kWaveErrMalformed;
    uint16_t nFormatTag = zorv::readLittleEndian16(img + nFmt);
    uint16_t nChannels = zorv::readLittleEndian16(img + nFmt + 2);
    uint32_t nRate = zorv::readLittleEndian32(img + nFmt + 4);
    uint16_t nBlockAlign = zorv::readLittleEndian16(img + nFmt + 12);
    uint16_t nBits = zorv::readLittleEndian16(img + nFmt + 14);
    if (nFormatTag != 1 && nFormatTag != 3)
        return kWaveErrNotWave;
    if (!playableRate(nRate))
        return kWaveErrMalformed;

    SAMPLEINFO info = SAMPLEINFO();
    info.wSampleRate = uint16_t(nRate);         // the 16-bit rate field of the wave image
    info.dwSampleRate = nRate;
    info.byBitsPerSample = uint8_t(nBits);
    info.byChannels = uint8_t(nChannels);

    uint64_t nData = 0;
    uint32_t nDataSize = 0;
    if (!findWavSubChunk(img, nLength, "data", nData, nDataSize) || !inside(nData, nDataSize, nLength))
        return kWaveErrMalformed;
    if (nBits != 8 && nBits != 16)
        return kWaveErrUnsupported;
    // The frame count is data size / block align; a block align that is 0 or
    // disagrees with channels x bytes would make the count disagree with the
    // bytes actually copied.
    if (nChannels == 0 || nBlockAlign == 0 || uint32_t(nBlockAlign) != uint32_t(nChannels) * (nBits / 8u))
        return kWaveErrMalformed;
    uint32_t nFrames = nDataSize / nBlockAlign;
    if (nFrames == 0)
        return kWaveErrMalformed;
    info.dwNumSamples = nFrames;
    // A trailing partial frame is not sample data of any channel: copy whole frames.
    uint64_t nBytes = uint64_t(nFrames) * nBlockAlign;

    // smpl is examined before the data are copied so that a refusal costs no
    // allocation.
    uint64_t nSmpl = 0;
    uint32_t nSmplSize = 0;
    if (!findWavSubChunk(img, nLength, "smpl", nSmpl, nSmplSize)) {
        info.byRootNote = 60;
        info.dwLoopStart = 0;
        info.dwLoopEnd = nFrames - 1;
        info.dwLoopType = 0;
    } else {
        if (!inside(nSmpl, nSmplSize, nLength))
            return kWaveErrMalformed;
        if (nSmplSize < 36)
            return kWaveErrUnsupported;
        info.byRootNote = uint8_t(zorv::readLittleEndian32(img + nSmpl + 12));
        uint32_t nLoops = zorv::readLittleEndian32(img + nSmpl + 28);
        if (nLoops != 0) {
            uint64_t nNeeded = 36 + 24 * uint64_t(nLoops);
            if (nSmplSize != nNeeded && nSmplSize != nNeeded + 24)
                return kWaveErrUnsupported;
            const unsigned char* ptrLoop = img + nSmpl + 36;   // first loop; only it is used
            uint32_t nType = zorv::readLittleEndian32(ptrLoop + 4);
            info.dwLoopStart = zorv::readLittleEndian32(ptrLoop + 8);
            info.dwLoopEnd = zorv::readLittleEndian32(ptrLoop + 12);
            info.dwLoopType = nType == 0 ? 1u : nType == 1 ? 3u : nType == 2 ? 2u : 0u;
            // smpl names the loop's last frame: start == end is a one-frame loop.
            if (info.dwLoopStart > info.dwLoopEnd || info.dwLoopStart >= nFrames)
                wholeSampleWithoutLoop(info, nFrames);
        }
        // With no loops the loop fields stay 0, 0, type 0, as a fresh wave has them.
    }

    int16_t* ptrData = readSampleData(img + nData, nBytes, nBits, false);
    if (ptrData == nullptr)
        return kWaveErrMemory;
    adopt(info, ptrData, nBytes);
    return kWaveOK;
}

int CZorvWave::loadAiff(const unsigned char* img, uint64_t nLength)
{
    if (nLength < 12 || !idIs(img, "FORM"))
        return kWaveErrMalformed;
    if (!idIs(img + 8, "AIFF"))
        return kWaveErrNotAiff;

    uint64_t nComm = 0;
    uint32_t nCommSize = 0;
    if (!findAiffSubChunk(img, nLength, "COMM", nComm, nCommSize) || nCommSize != 18)
        return kWaveErrNotAiff;
    if (!inside(nComm, nCommSize, nLength))
        return kWaveErrMalformed;
    uint16_t nChannels = zorv::readBigEndian16(img + nComm);
    uint32_t nFrames = zorv::readBigEndian32(img + nComm + 2);
    uint16_t nBits = zorv::readBigEndian16(img + nComm + 6);
    uint32_t nRate = 0;
    if (!aiffRate(img + nComm + 8, nRate) || !playableRate(nRate))
        return kWaveErrNotAiff;

    SAMPLEINFO info = SAMPLEINFO();
    info.wSampleRate = uint16_t(nRate);
    info.dwSampleRate = nRate;
    info.byBitsPerSample = uint8_t(nBits);
    info.byChannels = uint8_t(nChannels);
    info.dwNumSamples = nFrames;

    uint64_t nSsnd = 0;
    uint32_t nSsndSize = 0;
    if (!findAiffSubChunk(img, nLength, "SSND", nSsnd, nSsndSize) || !inside(nSsnd, nSsndSize, nLength) ||
        nSsndSize < 8)
        return kWaveErrMalformed;
    if (nBits != 8 && nBits != 16)
        return kWaveErrUnsupported;
    // The data length comes from COMM (channels x bytes x frames), in 64 bits,
    // and must fit in the SSND chunk after its offset field.
    uint64_t nBytes = uint64_t(nChannels) * (nBits / 8u) * nFrames;
    if (nBytes == 0)
        return kWaveErrMalformed;
    uint64_t nSkip = zorv::readBigEndian32(img + nSsnd);
    uint64_t nStart = nSsnd + 8 + nSkip;
    if (nSkip > nSsndSize - 8u || nBytes > nSsndSize - 8u - nSkip)
        return kWaveErrMalformed;

    uint64_t nInst = 0;
    uint32_t nInstSize = 0;
    if (!findAiffSubChunk(img, nLength, "INST", nInst, nInstSize)) {
        info.byRootNote = 0;    // AIFF without INST: root 0, unlike WAV's 60
        info.dwLoopStart = 0;
        info.dwLoopEnd = nFrames - 1;
        info.dwLoopType = 0;
    } else {
        if (!inside(nInst, nInstSize, nLength))
            return kWaveErrMalformed;
        if (nInstSize != 20)
            return kWaveErrUnsupported;
        const unsigned char* ptrInst = img + nInst;
        info.byRootNote = ptrInst[0];
        uint16_t nPlayMode = zorv::readBigEndian16(ptrInst + 8);
        uint16_t nBeginId = zorv::readBigEndian16(ptrInst + 10);
        uint16_t nEndId = zorv::readBigEndian16(ptrInst + 12);
        if (nPlayMode == 0 || nBeginId == 0 || nEndId == 0) {
            info.dwLoopStart = 0;
            info.dwLoopEnd = nFrames - 1;
            info.dwLoopType = 0;
        } else {
            uint64_t nMark = 0;
            uint32_t nMarkSize = 0;
            if (!findAiffSubChunk(img, nLength, "MARK", nMark, nMarkSize))
                return kWaveErrUnsupported;
            if (!inside(nMark, nMarkSize, nLength) || nMarkSize < 2)
                return kWaveErrMalformed;
            uint16_t nMarkers = zorv::readBigEndian16(img + nMark);
            if (nMarkers < 2)
                return kWaveErrMalformed;
            // Every marker read must lie inside the chunk: id, position, then
            // a counted name padded to an even length. The search stops once
            // both loop markers are found.
            uint64_t nPos = nMark + 2;
            const uint64_t nEnd = nMark + nMarkSize;
            bool bBegin = false, bEnd = false;
            for (unsigned m = 0; m < nMarkers && !(bBegin && bEnd); ++m) {
                if (!inside(nPos, 7, nEnd))
                    return kWaveErrMalformed;
                uint16_t nId = zorv::readBigEndian16(img + nPos);
                uint32_t nPosition = zorv::readBigEndian32(img + nPos + 2);
                uint64_t nName = 1 + uint64_t(img[nPos + 6]);
                nName += nName & 1u;
                if (!inside(nPos + 6, nName, nEnd))
                    return kWaveErrMalformed;
                nPos += 6 + nName;
                if (!bBegin && nId == nBeginId) {
                    info.dwLoopStart = nPosition;
                    bBegin = true;
                }
                if (!bEnd && nId == nEndId) {
                    info.dwLoopEnd = nPosition;
                    bEnd = true;
                }
            }
            info.dwLoopType = nPlayMode == 1 ? 1u : nPlayMode == 2 ? 3u : 0u;
            // Markers sit between frames: a loop ending at or before its start
            // is empty.
            if (!bBegin || !bEnd || info.dwLoopStart >= info.dwLoopEnd || info.dwLoopStart >= nFrames)
                wholeSampleWithoutLoop(info, nFrames);
        }
    }

    int16_t* ptrData = readSampleData(img + nStart, nBytes, nBits, true);
    if (ptrData == nullptr)
        return kWaveErrMemory;
    adopt(info, ptrData, nBytes);
    return kWaveOK;
}

int CZorvWave::load(const unsigned char* img, uint64_t nLength)
{
    if (img == nullptr || nLength <= 20)
        return kWaveErrMalformed;
    SAMPLEINFO info = SAMPLEINFO();
    info.wSampleRate = zorv::readLittleEndian16(img);
    info.dwSampleRate = info.wSampleRate;
    info.byBitsPerSample = img[2];
    info.byChannels = img[3];
    info.dwNumSamples = zorv::readLittleEndian32(img + 4);
    info.byRootNote = img[8];
    info.dwLoopStart = zorv::readLittleEndian32(img + 9);
    info.dwLoopEnd = zorv::readLittleEndian32(img + 13);
    uint32_t nLoopType = zorv::readLittleEndian32(img + 17);
    info.dwLoopType = nLoopType <= 3 ? nLoopType : 0;
    // A rate above 65535 Hz travels in the loop type field (which no writer
    // fills with more than 3) with its low 16 bits in the rate field, so a
    // reader that knows only the 16-bit field still sees what it always saw.
    if (nLoopType > 0xFFFFu && nLoopType <= kWaveMaxSampleRate && uint16_t(nLoopType) == info.wSampleRate)
        info.dwSampleRate = nLoopType;
    // The system writes only mono 16-bit images; anything else would make the
    // sample count disagree with the buffer. The length must be exact.
    if (info.byBitsPerSample != 16 || info.byChannels != 1)
        return kWaveErrMalformed;
    uint64_t nBytes = 2 * uint64_t(info.dwNumSamples);
    if (nLength != kWaveImageHeaderSize + nBytes)
        return kWaveErrMalformed;
    int16_t* ptrData = zorvAllocateSampleBuffer(nBytes);
    if (ptrData == nullptr)
        return kWaveErrMemory;
    const unsigned char* src = img + kWaveImageHeaderSize;
    for (uint64_t i = 0; i < info.dwNumSamples; ++i)
        ptrData[i] = int16_t(zorv::readLittleEndian16(src + 2 * i));
    adopt(info, ptrData, nBytes);
    return kWaveOK;
}

int CZorvWave::load(const MacFileSpec& spec, eAudioFileFormat format)
{
    MacFileData data;
    uint64_t nLength = 0;
    if (macReadWholeFile(spec, data, nLength) != kMacNoErr || !data)
        return kWaveErrUnreadable;
    return load(data.get(), nLength, format);
}

bool CZorvWave::frameFits(uint32_t nIndex, uint64_t nFrameBytes) const
{
    if (m_ptrData == nullptr || nIndex > m_sampleInfo.dwNumSamples)
        return false;
    // Bound by the buffer itself too, so a record that does not match the
    // wave's shape cannot read past the slack.
    return (uint64_t(nIndex) + 1) * nFrameBytes <= m_nDataBytes + kWaveDataSlack;
}

void CZorvWave::getSampleAt(uint32_t nIndex, MONO8BIT& frame) const
{
    if (frameFits(nIndex, 1))
        frame.sample = getPtr2Data()[nIndex];
}

void CZorvWave::getSampleAt(uint32_t nIndex, MONO16BIT& frame) const
{
    if (frameFits(nIndex, 2))
        frame.sample = m_ptrData[nIndex];
}

void CZorvWave::getSampleAt(uint32_t nIndex, STEREO8BIT& frame) const
{
    if (frameFits(nIndex, 2)) {
        frame.left = getPtr2Data()[2 * uint64_t(nIndex)];
        frame.right = getPtr2Data()[2 * uint64_t(nIndex) + 1];
    }
}

void CZorvWave::getSampleAt(uint32_t nIndex, STEREO16BIT& frame) const
{
    if (frameFits(nIndex, 4)) {
        frame.left = m_ptrData[2 * uint64_t(nIndex)];
        frame.right = m_ptrData[2 * uint64_t(nIndex) + 1];
    }
}

int CZorvWave::convert2float(float* ptrOut, uint32_t nFrames) const
{
    if (ptrOut == nullptr || m_ptrData == nullptr || nFrames > m_sampleInfo.dwNumSamples)
        return kWaveErrMemory;
    uint64_t nValues = uint64_t(nFrames) * (m_sampleInfo.byChannels == 2 ? 2 : 1);
    bool b16 = m_sampleInfo.byBitsPerSample == 16;
    if (nValues * (b16 ? 2 : 1) > m_nDataBytes)
        return kWaveErrMemory;
    const unsigned char* ptrBytes = getPtr2Data();
    for (uint64_t i = 0; i < nValues; ++i)
        ptrOut[i] = b16 ? float(m_ptrData[i]) : float((int(ptrBytes[i]) - 128) * 256);
    return kWaveOK;
}

void CZorvWave::writeImageHeader(const SAMPLEINFO& info, unsigned char* p)
{
    writeLittleEndianWord(info.wSampleRate, p);
    p[2] = info.byBitsPerSample;
    p[3] = info.byChannels;
    writeLittleEndianDoubleWord(info.dwNumSamples, p + 4);
    p[8] = info.byRootNote;
    writeLittleEndianDoubleWord(info.dwLoopStart, p + 9);
    writeLittleEndianDoubleWord(info.dwLoopEnd, p + 13);
    writeLittleEndianDoubleWord(info.dwLoopType, p + 17);
}

void CZorvWave::writeImageHeaderWithRate(const SAMPLEINFO& info, unsigned char* p)
{
    writeImageHeader(info, p);
    if (info.dwSampleRate > 0xFFFFu)
        writeLittleEndianDoubleWord(info.dwSampleRate, p + 17);
}

uint64_t CZorvWave::getImageSize() const
{
    return kWaveImageHeaderSize + 2 * uint64_t(m_sampleInfo.dwNumSamples);
}

uint64_t CZorvWave::writeImage(unsigned char* ptrOut) const
{
    if (ptrOut == nullptr || m_ptrData == nullptr || m_sampleInfo.byBitsPerSample != 16 ||
        m_sampleInfo.byChannels != 1 || 2 * uint64_t(m_sampleInfo.dwNumSamples) > m_nDataBytes)
        return 0;
    writeImageHeader(m_sampleInfo, ptrOut);
    unsigned char* p = ptrOut + kWaveImageHeaderSize;
    for (uint64_t i = 0; i < m_sampleInfo.dwNumSamples; ++i)
        writeLittleEndianWord(uint16_t(m_ptrData[i]), p + 2 * i);
    return getImageSize();
}

int CZorvWave::writeLittleEndianWord(uint16_t nValue, unsigned char* p)
{
    return zorv::writeLittleEndian16(nValue, p);
}

int CZorvWave::writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* p)
{
    return zorv::writeLittleEndian32(nValue, p);
}

int CZorvWave::writeLittleEndianDouble(double fValue, unsigned char* p)
{
    return zorv::writeLittleEndianDouble(fValue, p);
}
