// The bundle's entry, exported as main_macho and VSTPluginMain.
#include "YP646/yp646plugin.h"

ZORV_VST_MAIN(audioMaster)
{
    return yp646::createEffectInstance(audioMaster);
}
