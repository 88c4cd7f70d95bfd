#include "platform/desktop/Ole.h"

#include "platform/desktop/Desktop.h"

namespace {

// Calls balance per thread, as the apartment counts them.
thread_local int t_comInits = 0;

} // namespace

HRESULT CoInitializeEx(void*, DWORD) {
    return t_comInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_comInits > 0) {
        --t_comInits;
    }
}

HRESULT OleInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize() {
    CoUninitialize();
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
    if (!data || !source || !effect) {
        return E_POINTER;
    }
    *effect = DROPEFFECT_NONE;
    return GetDesktop()->DoDragDrop(*data, *source, okEffects, effect);
}
