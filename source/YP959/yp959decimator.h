// Two-to-one half-band decimator: the earlier and the later sample of each
// oversampled pair pass one chain of three first-order all-pass sections
// each; the sum of the two chains is a half-band low-pass (pass-band gain 2)
// sampled at the output rate. Swapping the chains ruins the stop band.
#pragma once

namespace yp959 {

class CZorvDecimator
{
public:
    CZorvDecimator() { flush(); }

    double process_decimate(double fFirst, double fSecond)
    {
        return chain(fFirst, kFirst, m_fIn[0], &m_fOut[0]) + chain(fSecond, kSecond, m_fIn[1], &m_fOut[3]);
    }

    // The two chains side by side in one vector, the same arithmetic per
    // chain as process_decimate: a run loads them, steps them and stores
    // them back.
    typedef double Pair __attribute__((vector_size(16)));
    struct Lanes
    {
        Pair in, o0, o1, o2;
    };
    Lanes load() const
    {
        return Lanes{Pair{m_fIn[0], m_fIn[1]}, Pair{m_fOut[0], m_fOut[3]}, Pair{m_fOut[1], m_fOut[4]},
                     Pair{m_fOut[2], m_fOut[5]}};
    }
    void store(const Lanes& s)
    {
        m_fIn[0] = s.in[0];
        m_fIn[1] = s.in[1];
        m_fOut[0] = s.o0[0];
        m_fOut[1] = s.o1[0];
        m_fOut[2] = s.o2[0];
        m_fOut[3] = s.o0[1];
        m_fOut[4] = s.o1[1];
        m_fOut[5] = s.o2[1];
    }
    // One output sample from the pair at ptrPair (earlier, later).
    static double step(Lanes& s, const double* ptrPair) { return step(s, Pair{ptrPair[0], ptrPair[1]}); }
    static double step(Lanes& s, Pair x)
    {
        const Pair c0 = {kFirst[0], kSecond[0]}, c1 = {kFirst[1], kSecond[1]}, c2 = {kFirst[2], kSecond[2]};
        const Pair y0 = c0 * (x - s.o0) + s.in;
        const Pair y1 = c1 * (y0 - s.o1) + s.o0;
        const Pair y2 = c2 * (y1 - s.o2) + s.o1;
        s.in = x;
        s.o0 = y0;
        s.o1 = y1;
        s.o2 = y2;
        return y2[0] + y2[1];
    }

    void flush()
    {
        m_fIn[0] = m_fIn[1] = 0.0;
        for (double& v : m_fOut)
            v = 0.0;
    }

private:
    // Three sections y = c (x - y_prev) + x_prev in series; the previous
    // input of a later section is the previous output of the one before it.
    static double chain(double x, const double* c, double& fIn, double* ptrOut)
    {
        const double y0 = c[0] * (x - ptrOut[0]) + fIn;
        const double y1 = c[1] * (y0 - ptrOut[1]) + ptrOut[0];
        const double y2 = c[2] * (y1 - ptrOut[2]) + ptrOut[1];
        fIn = x;
        ptrOut[0] = y0;
        ptrOut[1] = y1;
        ptrOut[2] = y2;
        return y2;
    }

    static constexpr double kFirst[3] = {0.1473771136010466, 0.48246854276970014, 0.8830050257693731};
    static constexpr double kSecond[3] = {0.039151597734460045, 0.3026468483284934, 0.6746159185469639};
    double m_fIn[2];
    double m_fOut[6];
};

} // namespace yp959
