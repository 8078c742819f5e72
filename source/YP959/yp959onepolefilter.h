// First-order filter by the bilinear transform; the engine's output DC
// blocker (high-pass at 8 Hz).
#pragma once

namespace yp959 {

class CZorvOnePoleFilter
{
public:
    enum eType { kLowPass = 0, kHighPass = 1 };

    CZorvOnePoleFilter() { init(); }

    void init();
    void setSampleRate(double fRate);
    void setType(int nType);
    void setCutoff(double fHz);
    void calculateCoefficients();
    void flush() { m_fPrevOut = m_fPrevIn = 0.0; }

    double process_filter(double x)
    {
        const double y = m_fB0 * x + m_fB1 * m_fPrevIn + m_fA1 * m_fPrevOut + m_fDenormal;
        m_fDenormal = -m_fDenormal;
        m_fPrevIn = x;
        m_fPrevOut = y;
        return y;
    }

    // A run keeps the filter in registers: load, step sample by sample (the
    // same arithmetic as process_filter), store.
    struct Lanes
    {
        double fB0, fB1, fA1, fPrevIn, fPrevOut, fDenormal;
    };
    Lanes load() const { return Lanes{m_fB0, m_fB1, m_fA1, m_fPrevIn, m_fPrevOut, m_fDenormal}; }
    void store(const Lanes& s)
    {
        m_fPrevIn = s.fPrevIn;
        m_fPrevOut = s.fPrevOut;
        m_fDenormal = s.fDenormal;
    }
    static double step(Lanes& s, double x)
    {
        const double y = s.fB0 * x + s.fB1 * s.fPrevIn + s.fA1 * s.fPrevOut + s.fDenormal;
        s.fDenormal = -s.fDenormal;
        s.fPrevIn = x;
        s.fPrevOut = y;
        return y;
    }
    // step for the high-pass (b0 1, b1 -1): 1 x is x and x + (-1) p is
    // x - p to the bit, so two products fewer give the same values.
    bool isHighPass() const { return m_fB0 == 1.0 && m_fB1 == -1.0; }
    static double stepHighPass(Lanes& s, double x)
    {
        const double y = (x - s.fPrevIn) + s.fA1 * s.fPrevOut + s.fDenormal;
        s.fDenormal = -s.fDenormal;
        s.fPrevIn = x;
        s.fPrevOut = y;
        return y;
    }

    double getA1() const { return m_fA1; }
    double getB0() const { return m_fB0; }
    double getB1() const { return m_fB1; }

private:
    double m_fSampleRate;
    double m_fCutoff;
    int m_nType;
    double m_fB0, m_fB1, m_fA1;
    double m_fPrevOut, m_fPrevIn;
    double m_fDenormal;
};

} // namespace yp959
