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
using LONG = int32_t;
using SHORT = int16_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
// Result codes of the first platform's component calls (drag and drop, the page's external object).
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;

// Some C libraries define these as macros; either form means the same.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

// Edges in screen pixels; right and bottom are exclusive.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

inline LONG RectWidth(const RECT& r) {
    return r.right - r.left;
}
inline LONG RectHeight(const RECT& r) {
    return r.bottom - r.top;
}
inline bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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
