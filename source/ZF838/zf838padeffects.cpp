/*
 * Sets and resets the state of the two pad effects; each setter returns 0, or returns an error
 * code and keeps the old value.
 */
#include "ZF838/zf838padeffects.h"

#include <cmath>

namespace zf838 {

int CZorvOverdrive::init()
{
    m_fPreamp = 1.0;
    return 0;
}

int CZorvOverdrive::setPreamp(double fGain)
{
    if (!(fGain >= 1.0))
        return kErrOverdriveGain;
    m_fPreamp = fGain;
    return 0;
}

int CZorvBitCrusher::init()
{
    m_fScale = 2147483648.0;
    m_fInverse = 1.0 / 2147483648.0;
    return 0;
}

int CZorvBitCrusher::setBitDepth(int nBits)
{
    if (nBits < 1 || nBits > 32)
        return kErrBitDepth;
    // With 8 bits the scale is 2^8 x 0.5 = 128 and the inverse is 1/128.
    m_fScale = std::ldexp(1.0, nBits) * 0.5;
    m_fInverse = 1.0 / std::floor(m_fScale);
    return 0;
}

} // namespace zf838
