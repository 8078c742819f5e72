// Parameter cooking: normalised values into engine units, display texts and
// engine state.
#include "ZF838/zf838synth.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "ZF838/zf838rules.h"

#include <cmath>
#include <cstring>

namespace zf838 {

double CZorvZF838synth::scaleOverdrive(double v)
{
    return v == 0.0 ? 0.0 : std::pow(10.0, v);
}

namespace {

// A value from outside may be anything; cooking only ever sees 0 to 1, NaN
// standing for the parameter's default.
float sanitise(CZorvAudioPluginParameter* ptrParam)
{
    float v = ptrParam->getFloatParameter();
    float s = v;
    if (s != s)
        s = ptrParam->getDefaultValue();
    if (s < 0.0f)
        s = 0.0f;
    if (s > 1.0f)
        s = 1.0f;
    if (s != v)
        ptrParam->setFloatParameter(s);
    return s;
}

} // namespace

// The engine's parameters as the write rule sees them: what it changes is
// marked, cooked in the same pass, each against its own pad's previous
// state, and the Mutes and Solos it moves are told to the host.
class CZorvZF838synth::RuleValues final : public CZorvZF838Values
{
public:
    explicit RuleValues(CZorvZF838synth& synth) : m_Synth(synth) {}
    float value(int nIndex) const override { return sanitise(m_Synth.m_ptrParameters[nIndex]); }
    void change(int nIndex, float fValue) override
    {
        CZorvAudioPluginParameter* ptrParam = m_Synth.m_ptrParameters[nIndex];
        ptrParam->setFloatParameter(fValue);
        ptrParam->setDirty(true);
        const int k = nIndex % kParamsPerPad;
        if (nIndex < kMaxVoices && (k == kMute || k == kSolo))
            m_Synth.m_nRuleChanges[k == kSolo ? 1 : 0] |= 1u << (nIndex / kParamsPerPad);
        if (m_Synth.m_bListingRule && !m_Synth.m_bRuleListed[nIndex])
        {
            m_Synth.m_bRuleListed[nIndex] = true;
            m_Synth.m_nRuleList[m_Synth.m_nRuleListed++] = nIndex;
        }
    }

private:
    CZorvZF838synth& m_Synth;
};

void CZorvZF838synth::updateGlobal(bool bForced)
{
    if (!m_bGlobal || m_ptrParameters == nullptr)
        return;
    RuleValues values(*this);
    const ZF838WriteContext context{false, m_nSelectedPad, true};
    // Switched on: every setting is copied, as the write of Global does.
    if (bForced)
    {
        applyWriteRule(values, kGlobal, context);
        return;
    }
    for (int k = kNoteOffMode; k <= kDrive; ++k)
        if (m_ptrParameters[m_nSelectedPad * kParamsPerPad + k]->getDirty())
            applyWriteRule(values, m_nSelectedPad * kParamsPerPad + k, context);
}

bool CZorvZF838synth::cookOne(int i, bool bForced)
{
    CZorvAudioPluginParameter* ptrParam = m_ptrParameters[i];
    const double v = (double)sanitise(ptrParam);
    // The display is the one formatDisplay gives any thread for this value.
    auto cooked = [&] {
        char strText[64];
        formatDisplay(i, v, m_nSampleRate, strText, sizeof(strText));
        ptrParam->setParameterDisplay(strText);
        return true;
    };

    if (i >= kMaxVoices)
    {
        switch (i)
        {
        case kMaxVoices:
        {
            const int n = scaleVoices(v);
            ptrParam->setIntParameter(n);
            if (n != m_nVoices || bForced)
            {
                m_nVoices = n;
                panic();
            }
            break;
        }
        case kSelector:
        {
            const int n = scalePad(v);
            ptrParam->setIntParameter(n);
            m_nSelectedPad = n;
            break;
        }
        case kMasterVol:
        {
            const double a = m_ptrAmpModTable != nullptr ? (double)m_ptrAmpModTable[(int)(v * 4096.0)] : 0.0;
            ptrParam->setDoubleParameter(a);
            m_fMasterGain = a;
            break;
        }
        case kGlobal:
        {
            const int n = scaleTwoChoice(v);
            if (n == ptrParam->getIntParameter() && !bForced)
                return false;
            ptrParam->setIntParameter(n);
            const int bWasGlobal = m_bGlobal;
            m_bGlobal = n == 0 ? 0 : 1;
            // Switching Global on copies the selected pad to the others. A
            // kit load (and any forced pass while Global is already on)
            // keeps the stored pads as they are, so kits round-trip.
            if (m_bGlobal && !bWasGlobal && !m_bLoadingKit)
                updateGlobal(true);
            break;
        }
        }
        return cooked();
    }

    const int nPad = i / kParamsPerPad;
    const int k = i % kParamsPerPad;
    switch (k)
    {
    case kOutput:
    {
        const int n = (int)(v * 4.0);
        const int nOut = n == 0 ? 0 : n + 1;
        ptrParam->setIntParameter(nOut);
        m_nPadOutput[nPad] = nOut;
        break;
    }
    case kChokeGroup:
    {
        const int g = (int)(v * 5.0) - 1;
        if (g == ptrParam->getIntParameter() && !bForced)
            return false;
        ptrParam->setIntParameter(g);
        if (g == -1)
        {
            const float fPoly = m_ptrParameters[nPad * kParamsPerPad + kPolyMode]->getFloatParameter();
            m_bPadPoly[nPad] = (fPoly >= 1.0f) ? 1 : 0;
        }
        else
        {
            m_bPadPoly[nPad] = 0;
        }
        m_nPadChokeGroup[nPad] = g;
        panic();
        break;
    }
    case kNoteOffMode:
    {
        const int n = scaleTwoChoice(v);
        if (n == ptrParam->getIntParameter() && !bForced)
            return false;
        ptrParam->setIntParameter(n);
        panic();
        break;
    }
    case kPolyMode:
    {
        const int n = scaleTwoChoice(v);
        if (n == ptrParam->getIntParameter() && !bForced)
            return false;
        ptrParam->setIntParameter(n);
        const float fChoke = m_ptrParameters[nPad * kParamsPerPad + kChokeGroup]->getFloatParameter();
        m_bPadPoly[nPad] = ((int)((double)fChoke * 5.0) == 0) ? n : 0;
        panic();
        break;
    }
    case kCrunch:
    {
        const int nBits = scaleBitCrush(v) + 1;
        ptrParam->setIntParameter(nBits);
        m_bPadCrunchOn[nPad] = nBits != 33 ? 1 : 0;
        if (nBits >= 1 && nBits <= 32)
            m_BitCrushers[nPad].setBitDepth(nBits);
        break;
    }
    case kVSOTrn:
    {
        const int n = scaleTranspose(v);
        ptrParam->setIntParameter(n);
        break;
    }
    case kVSODet:
    {
        const int n = scaleDetune(v);
        ptrParam->setIntParameter(n);
        break;
    }
    case kVSOAttk:
    case kVCFAttk:
    case kVCAAttk:
    {
        const int s = scaleAttack(v);
        ptrParam->setIntParameter(s);
        break;
    }
    case kVSODecy:
    case kVCFDecy:
    case kVCADecy:
    {
        const int s = scaleDecay(v);
        ptrParam->setIntParameter(s);
        break;
    }
    case kVSOVel:
    case kVCFVel:
    case kVCAVel:
    case kLevel:
        ptrParam->setDoubleParameter(v);
        break;
    case kVSOEG:
    case kVCFEG:
    {
        const double d = scaleDepth(v);
        ptrParam->setDoubleParameter(d);
        break;
    }
    case kVCFType:
    {
        const int n = scaleTwoChoice(v);
        ptrParam->setIntParameter(n);
        break;
    }
    case kVCFCut:
    {
        const int c = scaleCutoff(v);
        ptrParam->setIntParameter(c);
        break;
    }
    case kVCFQ:
    {
        const int q = scaleResonance(v);
        ptrParam->setIntParameter(q);
        break;
    }
    case kDrive:
    {
        const double g = scaleOverdrive(v);
        ptrParam->setDoubleParameter(g);
        m_bPadDriveOn[nPad] = g > 1.0 ? 1 : 0;
        if (g >= 1.0)
            m_Overdrives[nPad].setPreamp(g);
        break;
    }
    case kPan:
        ptrParam->setDoubleParameter(v);
        break;
    case kMute:
    {
        const int n = scaleTwoChoice(v);
        ptrParam->setIntParameter(n);
        m_bPadMute[nPad] = n;
        break;
    }
    case kSolo:
    {
        // Solo sounds through the Mute parameters (applySoloRules); the
        // cooked value is what the next change is compared with.
        const int n = scaleTwoChoice(v);
        ptrParam->setIntParameter(n);
        m_bPadSolo[nPad] = n;
        break;
    }
    }
    return cooked();
}

void CZorvZF838synth::applySoloRules()
{
    // Each pad's written Solo against the one it last sounded with, or its
    // written Mute, through the write rule.
    RuleValues values(*this);
    for (int p = 0; p < kNumPads; ++p)
    {
        const int nSolo = p * kParamsPerPad + kSolo;
        const int nMute = p * kParamsPerPad + kMute;
        const bool bSolo = scaleTwoChoice(values.value(nSolo)) == 1;
        if (m_ptrParameters[nSolo]->getDirty() && bSolo != (m_bPadSolo[p] == 1))
            applyWriteRule(values, nSolo, ZF838WriteContext{m_bPadSolo[p] == 1, m_nSelectedPad, m_bGlobal != 0});
        else if (m_ptrParameters[nMute]->getDirty())
            applyWriteRule(values, nMute, ZF838WriteContext{false, m_nSelectedPad, m_bGlobal != 0});
    }
}

void CZorvZF838synth::cookParameters(bool bForced)
{
    if (m_ptrParameters == nullptr)
        return;
    if (!m_bLoadingKit)
        updateGlobal(false);
    // A kit and every forced pass keep the stored Mute and Solo as they are.
    if (!bForced && !m_bLoadingKit)
        applySoloRules();

    bool bExamined = false;
    const int bGlobalBefore = m_bGlobal;
    for (int i = 0; i < kNumParameters; ++i)
    {
        if (!bForced && !m_ptrParameters[i]->getDirty())
            continue;
        bExamined = true;
        cookOne(i, bForced);
    }
    // Global was switched on in this pass: its copies went out after the
    // pads were cooked, so cook them now, before the marks are cleared.
    if (m_bGlobal && !bGlobalBefore && !m_bLoadingKit)
    {
        for (int i = 0; i < kMaxVoices; ++i)
            if (m_ptrParameters[i]->getDirty() && (i / kParamsPerPad) != m_nSelectedPad)
                cookOne(i, false);
    }
    if (!bExamined)
        return;
    for (int p = 0; p < kNumPads; ++p)
    {
        CZorvNodeList& list = m_Lists[kPadListBase + p];
        for (int v = list.beginTraverse(); v != -1; v = list.nextNode())
            m_Voices[v].cookParameters(bForced);
    }
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrParameters[i]->setDirty(false);
    if ((m_nRuleChanges[0] | m_nRuleChanges[1]) != 0 && m_ptrHost != nullptr)
        m_ptrHost->parameterChanged();
}

void CZorvZF838synth::cookWritten(int nIndex)
{
    // Global copies a setting to every pad, and Mute and Solo move each
    // other's: those take the whole pass, as does anything but a pad's own
    // setting. A pad's own setting changes nothing else, and the pass would
    // find it the only mark.
    const int k = nIndex % kParamsPerPad;
    if (m_ptrParameters == nullptr || m_bLoadingKit || m_bGlobal || nIndex < 0 || nIndex >= kMaxVoices ||
        k == kMute || k == kSolo || !m_ptrParameters[nIndex]->getDirty())
    {
        cookParameters(false);
        return;
    }
    cookOne(nIndex, false);
    // Only the pad's own voices read its settings: the others would find
    // nothing marked.
    CZorvNodeList& list = m_Lists[kPadListBase + nIndex / kParamsPerPad];
    for (int v = list.beginTraverse(); v != -1; v = list.nextNode())
        m_Voices[v].cookParameters(false);
    m_ptrParameters[nIndex]->setDirty(false);
    if ((m_nRuleChanges[0] | m_nRuleChanges[1]) != 0 && m_ptrHost != nullptr)
        m_ptrHost->parameterChanged();
}

bool CZorvZF838synth::writeChangesOthers(int nIndex, bool bGlobal, int nSelectedPad)
{
    return writeMayChangeOthers(nIndex, bGlobal, nSelectedPad);
}

void CZorvZF838synth::cookPadWrite(int nIndex)
{
    // The pass cookParameters(false) makes when nIndex is the only mark:
    // the rule as updateGlobal and applySoloRules apply it, then the
    // written value and what the rule changed, in index order, and the
    // voices of the pads they belong to.
    RuleValues values(*this);
    const int nPad = nIndex / kParamsPerPad;
    const int k = nIndex % kParamsPerPad;
    const ZF838WriteContext context{k == kSolo && m_bPadSolo[nPad] == 1, m_nSelectedPad, m_bGlobal != 0};
    if (k != kSolo || (scaleTwoChoice(values.value(nIndex)) == 1) != context.bWasOn)
        applyWriteRule(values, nIndex, context);
    int32_t nCook[kNumParameters + 1];
    int nCount = 0;
    if (!m_bRuleListed[nIndex])
        nCook[nCount++] = nIndex;
    for (int n = 0; n < m_nRuleListed; ++n)
    {
        const int32_t i = m_nRuleList[n];
        int at = nCount++;
        for (; at > 0 && nCook[at - 1] > i; --at)
            nCook[at] = nCook[at - 1];
        nCook[at] = i;
    }
    uint32_t nPads = 0;
    for (int n = 0; n < nCount; ++n)
    {
        cookOne(nCook[n], false);
        if (nCook[n] < kMaxVoices)
            nPads |= 1u << (nCook[n] / kParamsPerPad);
    }
    for (int p = 0; p < kNumPads; ++p)
    {
        if (((nPads >> p) & 1u) == 0)
            continue;
        CZorvNodeList& list = m_Lists[kPadListBase + p];
        for (int v = list.beginTraverse(); v != -1; v = list.nextNode())
            m_Voices[v].cookParameters(false);
    }
    for (int n = 0; n < nCount; ++n)
        m_ptrParameters[nCook[n]]->setDirty(false);
    if ((m_nRuleChanges[0] | m_nRuleChanges[1]) != 0 && m_ptrHost != nullptr)
        m_ptrHost->parameterChanged();
}

int CZorvZF838synth::cookListingRuleChanges(int nIndex, const int32_t** ptrChanged)
{
    if (m_ptrParameters == nullptr)
        return -1;
    m_nRuleListed = 0;
    m_bListingRule = true;
    // A pad's Mute, Solo or setting written alone (the shell cooks each
    // write before the next): only what the rule changed is cooked beside
    // it. Anything else takes the whole pass.
    if (nIndex >= 0 && nIndex < kMaxVoices && !m_bLoadingKit && m_ptrParameters[nIndex]->getDirty())
        cookPadWrite(nIndex);
    else
        cookParameters(false);
    m_bListingRule = false;
    for (int n = 0; n < m_nRuleListed; ++n)
        m_bRuleListed[m_nRuleList[n]] = false;
    // The caller reports them: nothing is left for the block.
    m_nRuleChanges[0] = m_nRuleChanges[1] = 0;
    *ptrChanged = m_nRuleList;
    return m_nRuleListed;
}

void CZorvZF838synth::formatDisplay(int i, double v, int nRate, char* strText, size_t nSize)
{
    // The display cookOne gives each parameter (its cooked value from v
    // alone); any thread.
    auto whole = [&](int n, bool bSign) { zorvFormatWhole(strText, n, bSign); };
    auto tenths = [&](double x, bool bSign) { zorvFormatTenths(strText, nSize, x, bSign); };
    auto text = [&](const char* str) { zorvCopyText(strText, str, nSize); };
    const double fMs = nRate * 0.001;
    const int nAttack = (int)(v * v * 4999.0 * nRate * 0.001 + nRate * 0.001);
    if (i >= kMaxVoices)
    {
        switch (i)
        {
        case kMaxVoices:
            whole(scaleVoices(v), false);
            return;
        case kSelector:
            whole(scalePad(v), false);
            return;
        case kMasterVol:
            tenths((double)((float)v * 100.0f), false);
            return;
        case kGlobal:
            text(scaleTwoChoice(v) == 0 ? "off" : "on");
            return;
        default:
            text("");
            return;
        }
    }
    switch (i % kParamsPerPad)
    {
    case kOutput:
    {
        const int n = (int)(v * 4.0);
        if (n == 0)
            text("Stereo");
        else
            whole(n, false);
        return;
    }
    case kChokeGroup:
    {
        const int g = (int)(v * 5.0) - 1;
        if (g == -1)
            text("None");
        else
            whole(g + 1, false);
        return;
    }
    case kNoteOffMode:
        text(scaleTwoChoice(v) == 0 ? "Ignore" : "NoteOff");
        return;
    case kPolyMode:
        text(scaleTwoChoice(v) == 0 ? "Mono" : "Poly");
        return;
    case kCrunch:
    {
        const int nBits = scaleBitCrush(v) + 1;
        if (nBits == 33)
            text("Off");
        else
            whole(nBits, false);
        return;
    }
    case kVSOTrn:
        whole(scaleTranspose(v) / 100, true);
        return;
    case kVSODet:
        whole(scaleDetune(v), true);
        return;
    case kVSOAttk:
    case kVCFAttk:
    case kVCAAttk:
        whole((int)(nAttack / fMs), false);
        return;
    case kVSODecy:
    case kVCFDecy:
    case kVCADecy:
    {
        const int ms = (int)(nAttack / fMs);
        if (ms > 4999)
            text("Sustain");
        else
            whole(ms, false);
        return;
    }
    case kVSOVel:
    case kVCFVel:
    case kVCAVel:
    case kLevel:
        tenths(v * 100.0, false);
        return;
    case kVSOEG:
    case kVCFEG:
        tenths(scaleDepth(v) * 100.0, true);
        return;
    case kVCFType:
        text(scaleTwoChoice(v) == 0 ? "LP" : "HP");
        return;
    case kVCFCut:
        tenths(scaleCutoff(v) / (double)kZF838MaxCutoff * 100.0, false);
        return;
    case kVCFQ:
        tenths(scaleResonance(v) * (1.0 / kZF838MaxResonance) * 100.0, false);
        return;
    case kDrive:
        if (scaleOverdrive(v) <= 1.0)
            text("Off");
        else
            tenths((double)((float)v * 100.0f), false);
        return;
    case kPan:
        tenths((2.0 * v - 1.0) * 100.0, true);
        return;
    case kMute:
    case kSolo:
        text(scaleTwoChoice(v) == 1 ? "on" : "off");
        return;
    default:
        text("");
        return;
    }
}

void CZorvZF838synth::markRuleChanges()
{
    if (m_ptrParameters == nullptr || (m_nRuleChanges[0] | m_nRuleChanges[1]) == 0)
        return;
    for (int p = 0; p < kNumPads; ++p)
    {
        if ((m_nRuleChanges[0] >> p) & 1u)
            m_ptrParameters[p * kParamsPerPad + kMute]->setDirty(true);
        if ((m_nRuleChanges[1] >> p) & 1u)
            m_ptrParameters[p * kParamsPerPad + kSolo]->setDirty(true);
    }
    m_nRuleChanges[0] = m_nRuleChanges[1] = 0;
}

} // namespace zf838
