// A bundle whose entry refuses every host: hosts must report it and go on.
#include "vst/vstexport.h"

ZORV_VST_MAIN(audioMaster)
{
    (void)audioMaster;
    return nullptr;
}
