// The two per-pad effects of the drum machine. The engine applies them to the
// sum of a pad's voices, crusher first, then overdrive, each only while the
// pad's own switch for it is on; the classes themselves have no switch.
#pragma once

namespace zf838 {

enum
{
    kErrOverdriveGain = 55, // preamp below 1.0 (or not a number)
    kErrBitDepth = 56       // bit depth outside 1 to 32
};

// Truncates toward zero to a signed 32-bit value, saturating at the limits.
// A plain cast of an out-of-range double is undefined, so the limits are
// tested first; NaN becomes 0.
inline int saturateToInt32(double x)
{
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return (-2147483647 - 1);
    if (x != x)
        return 0;
    return (int)x;
}

class CZorvOverdrive
{
public:
    CZorvOverdrive() : m_fPreamp(1.0) {}
    int init();
    int setPreamp(double fGain);
    double getPreamp() const { return m_fPreamp; }

    // Soft clip 2y - y^2 (mirrored below 0), reaching +-1 with slope 0.
    double process_overdrive(double x) const
    {
        const double y = x * m_fPreamp;
        if (y >= 1.0)
            return 1.0;
        if (y >= 0.0)
            return 2.0 * (y - 0.5 * y * y);
        if (y > -1.0)
            return 2.0 * (y + 0.5 * y * y);
        if (y <= -1.0)
            return -1.0;
        return 0.0; // NaN input
    }

private:
    double m_fPreamp;
};

class CZorvBitCrusher
{
public:
    CZorvBitCrusher() : m_fScale(2147483648.0), m_fInverse(1.0 / 2147483648.0) {}
    int init();
    int setBitDepth(int nBits);
    double getScale() const { return m_fScale; }
    double getInverse() const { return m_fInverse; }

    // Quantises to multiples of 2^-(bits-1), always toward zero.
    double process_bitcrush(double x) const
    {
        return (double)saturateToInt32(x * m_fScale) * m_fInverse;
    }

    // The engine sets scale and inverse itself when it cooks Crunch.
    void setScale(double fScale, double fInverse)
    {
        m_fScale = fScale;
        m_fInverse = fInverse;
    }

private:
    double m_fScale;
    double m_fInverse;
};

} // namespace zf838
