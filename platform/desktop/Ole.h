#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Result codes, the apartment calls and file drag and drop in the words of the system's code.
// A drag runs on the installed desktop (on X an XDND source of our own) with the data and the drop
// source of the caller; there is no reference counting: the caller owns both for the whole call.

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

inline bool FAILED(HRESULT hr) {
    return hr < 0;
}
inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

enum : DWORD {
    DROPEFFECT_NONE = 0,
    DROPEFFECT_COPY = 1,
    DROPEFFECT_MOVE = 2,
    DROPEFFECT_LINK = 4,
};
enum : DWORD {
    COINIT_APARTMENTTHREADED = 0x2,
};

// S_OK for the first call on a thread, S_FALSE for the next ones; nothing else is needed on X.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// What a drag offers: formats by clipboard format id (CF_HDROP and the registered ones).
class IDataObject {
public:
    virtual ~IDataObject() = default;
    virtual std::vector<UINT> Formats() const = 0;
    // S_OK with the bytes, DV_E_FORMATETC for a format it does not offer.
    virtual HRESULT GetData(UINT format, std::string* data) const = 0;
};

// Asked over and over while the drag lasts: S_OK goes on, DRAGDROP_S_DROP drops where the pointer
// is, DRAGDROP_S_CANCEL ends the drag without a drop.
class IDropSource {
public:
    virtual ~IDropSource() = default;
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

// Runs the drag until the source drops or cancels. DRAGDROP_S_DROP with the effect the target
// performed (DROPEFFECT_NONE when it refused), DRAGDROP_S_CANCEL, or a failure.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
