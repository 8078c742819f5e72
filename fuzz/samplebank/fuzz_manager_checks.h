// Checks shared by the image fuzzers: the manager's invariants after an
// accepted image, and the whole state as bytes to show a refusal changed
// nothing. A broken check traps, which the fuzzer reports as a finding.
#pragma once

#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include <cstdint>
#include <vector>

namespace fuzzcheck
{

inline void require(bool b)
{
    if (!b)
        __builtin_trap();
}

inline const unsigned char* tagBank() { return reinterpret_cast<const unsigned char*>("Zv10100A"); }
inline const unsigned char* tagKeyMap() { return reinterpret_cast<const unsigned char*>("Zv10100R"); }

inline std::vector<unsigned char> bankBytes(const CZorvAudioPluginSampleManager& m)
{
    std::vector<unsigned char> b(size_t(m.getSizeBank()));
    m.filesaveBank(b.data(), tagBank());
    return b;
}

inline void checkInvariants(const CZorvAudioPluginSampleManager& m)
{
    for (int i = 0; i < m.getNumSamples(); ++i) {
        const CZorvWave* w = m.getWave(i);
        const PLAYBACKINFO* r = m.getSampleInfo(i);
        require((w == nullptr) == (r == nullptr));
        if (r == nullptr)
            continue;
        require(r->nSampleID == i && r->ptrData == w->getPtr2Samples());
        require(r->dwNumSamples == w->queryState()->dwNumSamples);
        uint32_t last = r->dwNumSamples ? r->dwNumSamples - 1 : 0;
        require(r->dwStartOffset <= r->dwLoopStart && r->dwLoopStart <= r->dwLoopEnd &&
                r->dwLoopEnd <= r->dwEndOffset && r->dwEndOffset <= last);
        require(r->nRootNote >= 0 && r->nRootNote <= 127 && r->fPan >= 0.0 && r->fPan <= 1.0);
        require(r->fVolume >= 0.0 && r->fSampleRate > 0.0);
        // The voices read up to the end offset plus interpolation slack.
        volatile short s = r->ptrData[r->dwEndOffset + 1];
        (void)s;
        if (r->bStereoLinked) {
            const PLAYBACKINFO* o = m.getSampleInfo(r->nStereoLinkedSampleID);
            require(o != nullptr && o->bStereoLinked && o->nStereoLinkedSampleID == i &&
                    o->dwNumSamples == r->dwNumSamples);
        } else {
            require(r->nStereoLinkedSampleID == -1);
        }
    }
    for (int k = 0; k < m.getNumKeyMaps(); ++k)
        if (const CZorvAudioPluginKeyMap* map = m.getPtrKeyMap(k))
            for (const CZorvAudioPluginKeyZone* z = map->getRootZone(); z; z = z->getNextZone())
                require(z->getSample() >= 0 && z->getSample() < m.getNumSamples());
}

// A manager holding a stereo pair and a mono slot, with one key map.
inline void prefill(CZorvAudioPluginSampleManager& m)
{
    static const unsigned char wav[] = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
        0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    int id = -1;
    m.load(id, wav, sizeof wav, "pair", kAudioFileFormatWAV);
    m.createKeyMap(0);
    m.getPtrKeyMap(0)->createZone(0, 0, 127, 0, 127);
}

}  // namespace fuzzcheck
