/*
 * Checks table, size and frequency before takeParameters passes them to the shared phase base;
 * setBaseWaveTable replaces only the table pointer, keeping size, increment and phase.
 */
#include "YP646/yp646osc.h"

namespace yp646 {

CZorvOscillator::CZorvOscillator() : CZorvTablePhase({0.0, nullptr, 0}) {}

int CZorvOscillator::setParameters(oscParameters& parameters)
{
    if (!validateData(parameters.table) || !validateTableSize(parameters.tablesize) || !inBand(parameters.frequency))
        return 999;
    takeParameters(parameters);
    return 0;
}

int CZorvOscillator::setBaseWaveTable(float* ptrTable)
{
    if (!validateData(ptrTable))
        return 999;
    m_Parameters.table = ptrTable;
    return 0;
}

} // namespace yp646
