// One audio sample held in memory with its description.
//
// CZorvWave reads three kinds of byte image: a RIFF WAVE file, an AIFF file and
// the system's own wave image (a 21-byte little-endian header followed by mono
// 16-bit samples) that sample banks, key-map images and drum kits embed. The
// image is always complete in memory; the reader never looks outside it, and
// every chunk or data range the image declares must lie wholly inside it.
//
// Sample data in memory: 8-bit samples unsigned with 128 as the zero line,
// 16-bit samples native signed, stereo interleaved left first. Every buffer
// carries 16 zero bytes after the last sample so interpolating players may read
// a little past the end and find silence.
//
// A refused load leaves the wave exactly as it was (description and data).
#pragma once

#include <cstddef>
#include <cstdint>

struct MacFileSpec;

enum eAudioFileFormat
{
    kAudioFileFormatAIFF = 0,
    kAudioFileFormatWAV = 1
};

// Result codes of the loaders.
enum
{
    kWaveOK = 0,
    kWaveErrUnreadable = 1,      // file form only: cannot open, read or buffer the file
    kWaveErrNotWave = 5,         // not "WAVE", or a WAV format tag other than 1 and 3
    kWaveErrNotAiff = 6,         // not "AIFF", "COMM" missing or not 18 bytes, unusable rate
    kWaveErrMalformed = 7,       // structure broken or outside the image, no frames, WAV rate 0 or too high
    kWaveErrUnsupported = 8,     // sample width other than 8/16, bad smpl/INST size, MARK missing
    kWaveErrMemory = 9           // out of memory; convert2float: bad arguments or no data
};

// Bytes of the wave image header.
constexpr size_t kWaveImageHeaderSize = 21;
// The highest file rate the readers accept, in Hz.
constexpr uint32_t kWaveMaxSampleRate = 655350;
// Zero bytes after the last sample of every data buffer.
constexpr size_t kWaveDataSlack = 16;

struct SAMPLEINFO
{
    uint16_t wSampleRate;       // Hz, the low 16 bits of the file's rate
    uint8_t byBitsPerSample;    // 8 or 16 after a file load
    uint8_t byChannels;         // 1 mono, 2 stereo (interleaved)
    uint32_t dwNumSamples;      // frames
    uint8_t byRootNote;         // MIDI note at which the sample sounds at its own pitch
    uint32_t dwLoopStart;       // frame
    uint32_t dwLoopEnd;         // frame
    uint32_t dwLoopType;        // eLoopType: 0 none, 1 forward, 2 backward, 3 alternating
    // Hz, the file's whole rate, which players take, so that an 88200 or
    // 96000 Hz file plays at its own pitch. A wave image stores the 16-bit
    // field above; one that carries a rate above 65535 Hz (the drum kits'
    // pads) holds it whole in its loop type field, read back here (see
    // writeImageHeaderWithRate).
    uint32_t dwSampleRate;
};

struct MONO8BIT { uint8_t sample; };
struct MONO16BIT { int16_t sample; };
struct STEREO8BIT { uint8_t left; uint8_t right; };
struct STEREO16BIT { int16_t left; int16_t right; };

class CZorvWave
{
public:
    CZorvWave();
    ~CZorvWave();
    CZorvWave(const CZorvWave&) = delete;
    CZorvWave& operator=(const CZorvWave&) = delete;

    // Clears the description and releases the data of a wave already in use,
    // then marks it in use. Returns 0.
    int init();
    // Clears the description and releases the data; the status stays.
    void clearWave();

    // A WAV (format kAudioFileFormatWAV) or AIFF (any other format) file image.
    // The bytes are copied. 0 or one of the codes above.
    int load(const unsigned char* ptrImage, uint64_t nLength, eAudioFileFormat format);
    // A wave image of exactly 21 + 2 x frames bytes, mono 16-bit. 0, 7 or 9.
    int load(const unsigned char* ptrImage, uint64_t nLength);
    // Reads the whole file and parses it as the memory form does; 1 when the
    // file cannot be read or buffered.
    int load(const MacFileSpec& spec, eAudioFileFormat format);

    bool isWaveLoaded() const { return m_ptrData != nullptr; }
    // The data buffer (data bytes + 16 zero bytes), null when none is held.
    const unsigned char* getPtr2Data() const { return reinterpret_cast<const unsigned char*>(m_ptrData); }
    // The same buffer as 16-bit samples (meaningful for 16-bit waves).
    int16_t* getPtr2Samples() const { return m_ptrData; }
    // Bytes of sample data held, without the slack.
    uint64_t getDataBytes() const { return m_nDataBytes; }

    int queryState(SAMPLEINFO& info) const;
    const SAMPLEINFO* queryState() const { return &m_sampleInfo; }

    // Frame i (0 <= i <= frames; i == frames reads the zero slack). A larger
    // index, or a record wider than what the buffer holds there, leaves the
    // record untouched. Pick the overload matching width and channels.
    void getSampleAt(uint32_t nIndex, MONO8BIT& frame) const;
    void getSampleAt(uint32_t nIndex, MONO16BIT& frame) const;
    void getSampleAt(uint32_t nIndex, STEREO8BIT& frame) const;
    void getSampleAt(uint32_t nIndex, STEREO16BIT& frame) const;

    // n frames as floats on the signed 16-bit scale (8-bit: (s - 128) x 256),
    // interleaved for stereo. 9 when ptrOut is null, n exceeds the frames or no
    // data are held; else 0.
    int convert2float(float* ptrOut, uint32_t nFrames) const;

    // Wave image of this wave (mono 16-bit waves only, which is all the system
    // stores): its size and the writer. writeImage returns the bytes written,
    // or 0 when the wave is not mono 16-bit with data.
    uint64_t getImageSize() const;
    uint64_t writeImage(unsigned char* ptrOut) const;
    // The 21-byte header of a description, little-endian.
    static void writeImageHeader(const SAMPLEINFO& info, unsigned char* ptrOut);
    // The same, for a wave whose loop is never played: a rate above 65535 Hz
    // is written whole in place of the loop type (the 16-bit field keeps its
    // low bits), and the image reader gives it back as dwSampleRate.
    static void writeImageHeaderWithRate(const SAMPLEINFO& info, unsigned char* ptrOut);

    // Chunk search of the parsers over an image: from offset 12, the first
    // chunk with that id (four characters, file order). Returns the offset of
    // the chunk's data and its size in the out arguments; false when no such
    // chunk is found before the walk leaves the image or the size is 0.
    // A found chunk may still declare more bytes than the image holds; the
    // parsers refuse that.
    static bool findWavSubChunk(const unsigned char* ptrImage, uint64_t nLength, const char* strId,
                                uint64_t& nDataOffset, uint32_t& nSize);
    static bool findAiffSubChunk(const unsigned char* ptrImage, uint64_t nLength, const char* strId,
                                 uint64_t& nDataOffset, uint32_t& nSize);

    // Little-endian writers (return the byte count).
    static int writeLittleEndianWord(uint16_t nValue, unsigned char* ptrOut);
    static int writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* ptrOut);
    static int writeLittleEndianDouble(double fValue, unsigned char* ptrOut);

private:
    int loadWav(const unsigned char* ptrImage, uint64_t nLength);
    int loadAiff(const unsigned char* ptrImage, uint64_t nLength);
    void adopt(const SAMPLEINFO& info, int16_t* ptrData, uint64_t nDataBytes);
    bool frameFits(uint32_t nIndex, uint64_t nFrameBytes) const;

    int m_nStatus;
    SAMPLEINFO m_sampleInfo;
    int16_t* m_ptrData;         // owned; data bytes + slack
    uint64_t m_nDataBytes;
};

// Allocates a zero-filled sample buffer of nDataBytes + 16 bytes for a wave.
// Null when the memory is not available (the memory guard is told, re-armed
// and the caller fails its operation). Released with zorvFreeSampleBuffer.
int16_t* zorvAllocateSampleBuffer(uint64_t nDataBytes);
void zorvFreeSampleBuffer(int16_t* ptrBuffer);
