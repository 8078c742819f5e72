// The bundle's entry, exported as main_macho and VSTPluginMain.
#include "ZF838/zf838plugin.h"

ZORV_VST_MAIN(audioMaster)
{
    return zf838::createEffectInstance(audioMaster);
}
