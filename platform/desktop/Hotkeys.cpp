#include "platform/desktop/Hotkeys.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/LastError.h"

#include <map>
#include <mutex>
#include <string>

ATOM GlobalAddAtom(std::u16string_view name) {
    static std::mutex lock;
    static std::map<std::u16string, ATOM, std::less<>> atoms;
    std::lock_guard guard(lock);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (auto it = atoms.find(name); it != atoms.end()) {
        return it->second;
    }
    constexpr size_t kFirst = 0xC001;
    if (kFirst + atoms.size() > 0xFFFF) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    const auto atom = static_cast<ATOM>(kFirst + atoms.size());
    atoms.emplace(std::u16string(name), atom);
    return atom;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    return GetDesktop()->RegisterHotKey(hwnd, id, modifiers, virtualKey) ? TRUE : FALSE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    return GetDesktop()->UnregisterHotKey(hwnd, id) ? TRUE : FALSE;
}
