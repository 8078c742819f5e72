// Numbers on a command line, read as a user means them: plain decimal only.
// strtod alone would take " 16", "0x10" (16), "1e3", "inf" or "nan" and
// strtol a leading "+" or blank; a value a user did not mean must be refused,
// not quietly read as something else.
#pragma once

#include <cstdint>
#include <string>

// Optional '-', digits, and nothing else; false when it does not fit int64_t.
bool parseWholeNumber(const std::string& strText, int64_t& nValue);
// Optional '-', digits with at most one '.', at least one digit, and an
// optional exponent (e or E, optional sign, digits); finite.
bool parseDecimalNumber(const std::string& strText, double& fValue);
