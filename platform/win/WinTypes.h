#pragma once

#include <cstdint>

// The handle and message vocabulary the system's code is written in.

// A window handle. Our own windows get handles from the window registry (bit 62 set); the other
// programs' windows (X11) are their X window ids, which never use the upper bits, so the two
// kinds never collide and a foreign id travels through the same type.
struct HWND__;
using HWND = HWND__*;

using UINT = unsigned int;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using BOOL = int;

inline constexpr uintptr_t kOwnWindowTag = uintptr_t{1} << 62;

inline bool IsOwnWindowHandle(HWND hwnd) {
    return (reinterpret_cast<uintptr_t>(hwnd) & kOwnWindowTag) != 0;
}
inline HWND HandleFromForeignId(uint64_t xid) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(xid));
}
inline uint64_t ForeignIdOfHandle(HWND hwnd) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
}
