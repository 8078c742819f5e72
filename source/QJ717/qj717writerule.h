// What a write does to the sampler's values, said once.
//
// A write sets its value (held to 0..1) and, made by the editor, marks
// edited the stored patch that owns it. Cooked, a part's patch selector that
// names another patch switches the part to it (the patch it leaves is
// stored when edited and unprotected, every part that plays that patch
// recalls it, and the part recalls the new one), and a key or velocity bound
// written past its partner is held at it. Nothing else a write does changes
// another value: LFO Sync changes only what the rate shows.
//
// The engine runs this on its patch manager (writeEngineParameter, the
// cook's switch and bounds), a save on its copy of what blocks change
// (applyWriteToSavedState), and the lock-free displays take the bound from
// heldBound: the three cannot drift apart.
//
// A model gives the rule what it reads and writes:
//   float value(int i) const;        void setValue(int i, float v);  (v in 0..1)
//   int playing(int t) const;        void setPlaying(int t, int p);
//   bool patchEdited(int p) const;   void markPatchEdited(int p);   void markMultiEdited();
//   bool memoryProtected() const;    float defaultValue(int i) const;
//   void storePatch(int t, int p);   timbre t's block and name into stored patch p, p unedited
//   void recallPatch(int t, int p);  stored patch p into timbre t's block and name, p unedited
#pragma once

#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "QJ717/qj717synth.h"

#include <algorithm>
#include <cmath>

namespace qj717 {
namespace rule {

// Values reach cooking from the host, chunks and MIDI. Selectors, channels
// and ranges index tables: hold them to 0..1 (NaN counts as 0).
inline float clampUnit(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// floor(v x 15): a selector value p/15 gives patch p.
inline int selectorFromValue(float v)
{
    return std::clamp<int>((int)std::floor(clampUnit(v) * 15.0f), 0, 15);
}

// The product in single precision, so that a value written as n/127 in
// single precision gives n back.
inline int noteFromValue(float v)
{
    float fProduct = clampUnit(v) * 127.0f;
    return std::clamp<int>((int)fProduct, 0, 127);
}

// The note a key or velocity bound holds when written as n with its partner
// at nPartner: an edit may not cross its partner.
inline int heldBound(bool bLowBound, int n, int nPartner)
{
    if (bLowBound && n > nPartner)
        return nPartner;
    if (!bLowBound && n < nPartner)
        return nPartner;
    return n;
}

inline bool isLowBound(int nIndex)
{
    const int k = (nIndex - kTimbreParamBase) % kTimbreParamsPerTimbre;
    return k == kTimbreStartKey || k == kTimbreStartVel;
}

// Cook of a bound just written (nPartner: CZorvQJ717Synth::partnerBound):
// its note, the value rewritten to the note it is held at.
template <class M> int settleBound(M& m, int nIndex, int nPartner)
{
    const int n = noteFromValue(m.value(nIndex));
    const int nHeld = heldBound(isLowBound(nIndex), n, noteFromValue(m.value(nPartner)));
    if (nHeld != n)
        m.setValue(nIndex, (float)nHeld / 127.0f);
    return nHeld;
}

// Part t switches to stored patch nNew (also to the patch it plays: a forced
// cook, which stores and recalls it).
template <class M> void switchPatch(M& m, int t, int nNew)
{
    const int a = m.playing(t);
    if (m.patchEdited(a) && !m.memoryProtected())
        m.storePatch(t, a);
    for (int u = 0; u < kNumSynths; u++)
        if (m.playing(u) == a)
            m.recallPatch(u, a);
    m.setPlaying(t, nNew);
    // The same patch again was recalled just above.
    if (nNew != a)
        m.recallPatch(t, nNew);
}

// The write itself: the value (NaN: the entry's default) and the edit mark
// of an editor's write.
template <class M> void writeValue(M& m, int nIndex, float fValue, int nMode)
{
    if (std::isnan(fValue))
        fValue = m.defaultValue(nIndex);
    m.setValue(nIndex, fValue < 0.0f ? 0.0f : (fValue > 1.0f ? 1.0f : fValue));
    if (nMode != CZorvAudioPluginPatchManager::kWriteEdit)
        return;
    if (nIndex < kFirstSynthParam)
        m.markMultiEdited();
    else
        m.markPatchEdited(m.playing((nIndex - kFirstSynthParam) / kNumSynthParams));
}

// What the write's cook does to the values.
template <class M> void settleWrite(M& m, int nIndex)
{
    if (nIndex >= 0 && nIndex < kNumSynths)
    {
        const int nPatch = selectorFromValue(m.value(nIndex));
        if (nPatch != m.playing(nIndex))
            switchPatch(m, nIndex, nPatch);
        return;
    }
    const int nPartner = CZorvQJ717Synth::partnerBound(nIndex);
    if (nPartner >= 0)
        settleBound(m, nIndex, nPartner);
}

// A write as a block applies it: written, then cooked.
template <class M> void applyWrite(M& m, int nIndex, float fValue, int nMode)
{
    writeValue(m, nIndex, fValue, nMode);
    settleWrite(m, nIndex);
}

} // namespace rule
} // namespace qj717
