// The bundle's entry, exported as main_macho and VSTPluginMain.
#include "YP959/yp959plugin.h"

ZORV_VST_MAIN(audioMaster)
{
    return yp959::createEffectInstance(audioMaster);
}
