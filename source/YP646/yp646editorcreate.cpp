// The editor's creation, in a file of its own: a test binary links its own
// definition in its place to make a creation fail, and the bundle carries no
// switch for it.
#include "YP646/yp646plugin.h"
#include "YP646/yp646editor.h"

#include <new>

namespace yp646 {

CZorvYP646Editor* CZorvYP646Editor::create(CZorvYP646* ptrPlugin)
{
    return new (std::nothrow) CZorvYP646Editor(ptrPlugin, *ptrPlugin);
}

} // namespace yp646
