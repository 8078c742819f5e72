// The host bridge (GUI-state form) through which the engine reaches the
// plug-in object.
#pragma once

#include "PluginFramework/zorvaudiopluginhostgui.h"

namespace yp959 {
using guistate::CZorvAudioPluginHost;
}
