// The editor's creation, in a file of its own: a test binary links its own
// definition in its place to make a creation fail, and the bundle carries no
// switch for it.
#include "ZF838/zf838editor.h"

#include <new>

namespace zf838 {

CZorvZF838editor* CZorvZF838editor::create(AudioEffect* ptrEffect)
{
    return new (std::nothrow) CZorvZF838editor(ptrEffect);
}

} // namespace zf838
