// An editor creation that can be told to fail, linked in place of the
// product's.
#include "yp646_editorcreateseam.h"

#include "YP646/yp646plugin.h"
#include "YP646/yp646editor.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> g_bFailNext{false};
}

void yp646test::failNextEditorCreation() { g_bFailNext.store(true); }

yp646::CZorvYP646Editor* yp646::CZorvYP646Editor::create(CZorvYP646* ptrPlugin)
{
    if (g_bFailNext.exchange(false))
        return nullptr;
    return new (std::nothrow) CZorvYP646Editor(ptrPlugin, *ptrPlugin);
}
