// Byte-order helpers for the stored layouts (patch-manager blocks, wave files
// and images, sample-manager images). Every layout stores its integers least
// significant byte first and its doubles as little-endian IEEE bit patterns,
// whatever the machine's own byte order; AIFF files are read big-endian.
// The readers and writers leave bounds to the caller: it checks (with
// inside()) that the bytes touched lie inside its buffer.
#pragma once

#include <cstdint>
#include <cstring>

namespace zorv
{

// True when [nOffset, nOffset + nSize) lies inside a buffer of nLength bytes.
// Written without the sum, so no offset or size can wrap it.
inline bool inside(uint64_t nOffset, uint64_t nSize, uint64_t nLength)
{
    return nOffset <= nLength && nSize <= nLength - nOffset;
}

inline uint16_t readLittleEndian16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t readLittleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline double readLittleEndianDouble(const unsigned char* p)
{
    uint64_t nBits = 0;
    for (int i = 7; i >= 0; --i)
        nBits = (nBits << 8) | p[i];
    double f;
    std::memcpy(&f, &nBits, sizeof(f));
    return f;
}

inline uint16_t readBigEndian16(const unsigned char* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t readBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The writers return the byte count, so a writer can advance by the result.
inline int writeLittleEndian16(uint16_t nValue, unsigned char* p)
{
    p[0] = uint8_t(nValue);
    p[1] = uint8_t(nValue >> 8);
    return 2;
}

inline int writeLittleEndian32(uint32_t nValue, unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(nValue >> (8 * i));
    return 4;
}

inline int writeLittleEndianDouble(double fValue, unsigned char* p)
{
    uint64_t nBits;
    std::memcpy(&nBits, &fValue, sizeof(nBits));
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(nBits >> (8 * i));
    return 8;
}

} // namespace zorv
