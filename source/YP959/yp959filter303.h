// The bass voice's resonant low-pass: a one-pole stage feeding a biquad,
// coefficients from a table indexed by cutoff step and resonance step, and an
// output gain ramped over 96 samples whenever the cell changes.
//
// The recurrence is coupled on purpose: the one-pole stage takes the
// filter's own last output y1 as its feedback, and the biquad takes the
// one-pole output only in its current term (its delayed terms take the raw
// inputs x1, x2):
//     h = c5 x + c5 x1 + c6 y1
//     y = c0 h + c1 x1 + c2 x2 + c3 y1 + c4 y2
// which is not a cascade of two filters and must not be "corrected" into one.
#pragma once

#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "YP959/yp959decimator.h"
#include "YP959/yp959onepolefilter.h"
#include "YP959/yp959osc.h"

namespace yp959 {

class CZorv303filter
{
public:
    static constexpr int kCellFloats = 7;
    static constexpr int kRampLength = 96;

    CZorv303filter();

    void setTableSpec(const filtertableParameters& spec);
    void setCoefficients(const float* ptrTable) { m_ptrCoefficients = ptrTable; }
    void setPtrAmpModTable(const double* ptrTable) { m_ptrGainTable = ptrTable; }
    static void copyTableSpec(filtertableParameters& destination, const filtertableParameters& source)
    {
        destination = source;
    }
    static bool validateTableSpec(const filtertableParameters& spec, int nRate);

    // Fills table (cutoff steps x resonance steps x 7 floats); 1 for an
    // invalid specification, a null table or a rate below 44100, else 0.
    int generate303filterTable(float* ptrTable, const filtertableParameters& spec, int nRate);
    void computeCoefficients18(float* ptrCell, double f, int i, int j, int nRate) const;

    // Steps outside the table are clamped; the same step again changes nothing.
    void setCutoff(int nStep);
    void setResonance(int nStep);
    void interpolateVolumes()
    {
        if (m_nRampPosition < m_nRampLength)
        {
            ++m_nRampPosition;
            m_fGain += m_fGainStep;
        }
    }

    double process_filter(double x)
    {
        interpolateVolumes();
        if (m_ptrCoefficients == nullptr)
            return 0.0; // no table: nothing to filter with
        const float* c = m_ptrCoefficients + m_nCell;
        double fC5X1 = c[5] * m_fX1;
        return recurrence(c, x, fC5X1, m_fX1, m_fX2, m_fY1, m_fY2, m_fH, m_fDenormal) * m_fGain;
    }

    // n samples through decimator, filter and blocker in one pass, so that
    // their recurrences overlap: sample k is the pair at ptrPairs + 2k
    // decimated, filtered with the cutoff set to ptrSteps[k] (setCutoff when
    // the step differs), scaled by ptrAmp[k] (the amplifier's gain, accent
    // included) and blocked, into ptrOut. The same values as the three
    // sample by sample.
    void processRun(const double* ptrPairs, CZorvDecimator& decimator, const int* ptrSteps, const double* ptrAmp,
                    CZorvOnePoleFilter& blocker, double* ptrOut, int n);
    // The same with the pairs read from osc (canRunInPairs) in the same
    // pass, so that its table reads overlap the recurrences; osc moves on by
    // 2n steps. While it glides, ptrIncrements and ptrBands give each step's
    // increment and band (CZorvOscillator::pair); else they are null and osc
    // keeps its own.
    void processRun(CZorvOscillator& osc, const unsigned* ptrIncrements, const double* const* ptrBands,
                    CZorvDecimator& decimator, const int* ptrSteps, const double* ptrAmp,
                    CZorvOnePoleFilter& blocker, double* ptrOut, int n);

    void flush() { m_fY1 = m_fY2 = m_fX1 = m_fX2 = m_fH = 0.0; }

    int getCutoff() const { return m_nCutoff; }
    int getResonance() const { return m_nResonance; }
    int getCell() const { return m_nCell; }
    double getGain() const { return m_fGain; }
    int getRampPosition() const { return m_nRampPosition; }
    const filtertableParameters& getTableSpec() const { return m_Spec; }

private:
    // One output of the recurrence, the state moved on; c holds a cell's
    // seven coefficients (from the table, or widened for a run). fC5X1 is
    // c5 x1, which becomes c5 x: a run keeps it from one sample to the next
    // while the cell holds (the same product).
    template <typename TCoefficient>
    static double recurrence(const TCoefficient* c, double x, double& fC5X1, double& fX1, double& fX2,
                             double& fY1, double& fY2, double& fH, double& fDenormal)
    {
        const double fC5X = c[5] * x;
        const double h = fC5X + fC5X1 + c[6] * fY1;
        const double y = c[0] * h + c[1] * fX1 + c[2] * fX2 + c[3] * fY1 + c[4] * fY2 + fDenormal;
        fDenormal = -fDenormal;
        fX2 = fX1;
        fX1 = x;
        fC5X1 = fC5X;
        fY2 = fY1;
        fY1 = y;
        fH = h;
        return y;
    }

    void setGainTarget();
    // processRun's pass over whatever yields the pairs (source.next()).
    template <typename TSource>
    void runFrom(TSource& source, CZorvDecimator& decimator, const int* ptrSteps, const double* ptrAmp,
                 CZorvOnePoleFilter& blocker, double* ptrOut, int n);

    filtertableParameters m_Spec;
    const float* m_ptrCoefficients;
    const double* m_ptrGainTable;
    int m_nCutoff;
    int m_nResonance;
    int m_nMaxCutoff;
    int m_nMaxResonance;
    int m_nCell;
    double m_fY1, m_fY2;
    double m_fX1, m_fX2;
    double m_fH;
    double m_fNormCutoff;
    double m_fNormResonance;
    double m_fGain;
    double m_fGainStep;
    int m_nRampPosition, m_nRampLength;
    double m_fDenormal;
};

} // namespace yp959
