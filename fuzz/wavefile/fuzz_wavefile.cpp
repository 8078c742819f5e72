// WAV and AIFF files as users pick them: the first byte chooses the reader
// (odd: WAV, even: AIFF), the rest is the file. An accepted file's data are
// read whole (frames x channels x bytes plus the slack), and the sample
// manager's load splits it into slots that keep their invariants.
#include "fuzz/samplebank/fuzz_manager_checks.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    eAudioFileFormat format = (data[0] & 1) ? kAudioFileFormatWAV : kAudioFileFormatAIFF;
    const uint8_t* file = data + 1;
    size_t length = size - 1;
    CZorvWave w;
    w.init();
    if (w.load(file, length, format) == 0) {
        const SAMPLEINFO* i = w.queryState();
        uint64_t bytes = uint64_t(i->dwNumSamples) * i->byChannels * (i->byBitsPerSample / 8);
        fuzzcheck::require(i->dwNumSamples > 0 && bytes <= w.getDataBytes());
        volatile unsigned char sum = 0;
        const unsigned char* p = w.getPtr2Data();
        for (uint64_t k = 0; k < w.getDataBytes() + kWaveDataSlack; ++k)
            sum = sum + p[k];
        std::vector<float> f(size_t(i->dwNumSamples) * (i->byChannels == 2 ? 2 : 1));
        fuzzcheck::require(w.convert2float(f.data(), i->dwNumSamples) == 0);
    }
    CZorvAudioPluginSampleManager m(4, 1);
    int id = -2;
    int r = m.load(id, file, length, "fuzz", format);
    fuzzcheck::require(r == 0 ? id >= 0 : id == -1);
    fuzzcheck::checkInvariants(m);
    return 0;
}
