/*
 * Parses command-line numbers strictly by checking every character by hand before strtoll or
 * strtod sees the text, so those functions only get text they read whole. A whole number out of
 * range is refused through errno, and a decimal one through a non-finite result.
 */
#include "tools/common/numbertext.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool parseWholeNumber(const std::string& strText, int64_t& nValue)
{
    // Empty text or a lone "-" has no digits and is refused here.
    size_t i = (!strText.empty() && strText[0] == '-') ? 1 : 0;
    if (i == strText.size())
        return false;
    for (size_t k = i; k < strText.size(); ++k)
        if (!isDigit(strText[k]))
            return false;
    // strtoll sets ERANGE on overflow but never clears errno, so "9223372036854775808" is refused
    // only because errno starts at zero.
    errno = 0;
    const long long v = std::strtoll(strText.c_str(), nullptr, 10);
    if (errno != 0)
        return false;
    nValue = v;
    return true;
}

bool parseDecimalNumber(const std::string& strText, double& fValue)
{
    size_t i = (!strText.empty() && strText[0] == '-') ? 1 : 0;
    size_t nDigits = 0, nPoints = 0;
    // Points and digits are counted in any order, so ".5" and "5." pass while "." and "1.2.3" are
    // refused.
    for (; i < strText.size() && (isDigit(strText[i]) || strText[i] == '.'); ++i)
        (strText[i] == '.' ? nPoints : nDigits)++;
    if (nDigits == 0 || nPoints > 1)
        return false;
    if (i < strText.size() && (strText[i] == 'e' || strText[i] == 'E'))
    {
        ++i;
        if (i < strText.size() && (strText[i] == '+' || strText[i] == '-'))
            ++i;
        size_t nExponentDigits = 0;
        for (; i < strText.size() && isDigit(strText[i]); ++i)
            ++nExponentDigits;
        if (nExponentDigits == 0)
            return false;
    }
    if (i != strText.size())
        return false;
    errno = 0;
    const double v = std::strtod(strText.c_str(), nullptr);
    // An underflow to zero or a denormal is still the number meant; an
    // overflow is not.
    if (!std::isfinite(v))
        return false;
    fValue = v;
    return true;
}
