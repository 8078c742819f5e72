// What an audio file's header says it holds, read just far enough to tell a
// user why an instrument refused the file ("a 24-bit WAV file", "a stereo
// AIFF file"). Bounded by the bytes given, whatever they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AudioFileInfo
{
    std::string strContainer;   // "WAV" or "AIFF"; empty when neither
    bool bHeader = false;       // the format header ("fmt ", "COMM") was found
    int nChannels = 0;          // as the header says (0 also without one)
    int nBits = 0;
    bool bFloat = false;        // WAV float or AIFF-C floating point
    bool bCompressed = false;   // a format other than integer PCM or float
    bool bTruncated = false;    // the bytes end before the format header does
};

AudioFileInfo readAudioFileInfo(const unsigned char* ptrData, size_t nLength);

// "a 24-bit mono WAV file", "a 16-bit stereo AIFF file", "a WAV file cut
// short inside its header (truncated)", or "not a WAV or AIFF file" when the
// container is neither.
std::string describeAudioFile(const AudioFileInfo& info);

// The bytes of sample data the file at strPath declares, from its first
// 64 KiB only (nothing of the samples themselves is read): the size of a
// WAV file's "data" chunk or of an AIFF file's "SSND" chunk less its two
// offset fields, counted only as far as the file goes (a header that claims
// more is a damaged file's, not a large one's). A file whose first 64 KiB
// hold no such chunk counts as its whole size; one that cannot be opened
// counts 0 (its reader then says why), and so does a stream (FIFO, pipe,
// device), which is not read here.
uint64_t declaredSampleDataBytes(const std::string& strPath);
