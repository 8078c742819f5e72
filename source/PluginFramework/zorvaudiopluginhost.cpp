/*
 * Supplies the host bridge's defaults: no patch or sample manager, no parameter change pending,
 * notifications that do nothing and no edit timbre, so a plug-in overrides only what it uses.
 */
#include "PluginFramework/zorvaudiopluginhost.h"

#include <cstddef>

// Both managers start null and the flag at 0, so nothing counts as changed until a controller
// writes.
CZorvAudioPluginHost::CZorvAudioPluginHost()
    : m_ptrPatchManager(NULL), m_ptrSampleManager(NULL), m_bParametersChanged(0)
{
}

CZorvAudioPluginHost::~CZorvAudioPluginHost()
{
}

void CZorvAudioPluginHost::programChanged(int)
{
}

void CZorvAudioPluginHost::patchChanged(int)
{
}

void CZorvAudioPluginHost::parameterChanged()
{
}

void CZorvAudioPluginHost::processParameterChanges()
{
}

void CZorvAudioPluginHost::midiMessageReceived(int, int, int, int, double)
{
}

int CZorvAudioPluginHost::getCurrentEditTimbre()
{
    return -1;
}
