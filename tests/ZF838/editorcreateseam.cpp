/*
 * Replaces the editor's create with one that returns null once after failNextEditorCreation,
 * otherwise allocating with nothrow new.
 */
#include "editorcreateseam.h"

#include "ZF838/zf838editor.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> g_bFailNext{false};
}

void zf838test::failNextEditorCreation()
{
    g_bFailNext.store(true);
}

zf838::CZorvZF838editor* zf838::CZorvZF838editor::create(AudioEffect* ptrEffect)
{
    if (g_bFailNext.exchange(false))
        return nullptr;
    return new (std::nothrow) CZorvZF838editor(ptrEffect);
}
