/*
 * Gives Qt icons window-style handles. LoadIconImage scales a skin image to cx by cy and stores
 * the icon in a process-wide map. Its key is a counter that starts at 1 and only grows, and that
 * key is returned as the handle; the other functions look it up. A null or destroyed handle
 * therefore never finds an icon, and handles are not reused.
 */
#include "platform/dui/Icon.h"

#include "platform/dui/IconRegistry.h"
#include "platform/dui/PaintManagerUI.h"

#include <QImage>
#include <QPixmap>

#include <map>

namespace {

struct Registry {
    uintptr_t next = 1;
    std::map<uintptr_t, QIcon> icons;
};

Registry& Icons() {
    static Registry registry;
    return registry;
}

} // namespace

HICON LoadIconImage(std::u16string_view name, int cx, int cy) {
    const TImageInfo* image = CPaintManagerUI::GetImage(name);
    if (!image || cx <= 0 || cy <= 0) {
        return nullptr;
    }
    const QPixmap pixmap =
        QPixmap::fromImage(image->Frame().scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Registry& registry = Icons();
    const uintptr_t id = registry.next++;
    registry.icons.emplace(id, QIcon(pixmap));
    return reinterpret_cast<HICON>(id);
}

BOOL DestroyIcon(HICON icon) {
    return Icons().icons.erase(reinterpret_cast<uintptr_t>(icon)) > 0 ? TRUE : FALSE;
}

bool IsIconHandle(HICON icon) {
    return Icons().icons.count(reinterpret_cast<uintptr_t>(icon)) > 0;
}

SIZE GetIconSize(HICON icon) {
    auto it = Icons().icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == Icons().icons.end() || it->second.availableSizes().isEmpty()) {
        return SIZE{};
    }
    // The icon is built from one pixmap, so its first size is the cx by cy it was loaded at.
    const QSize size = it->second.availableSizes().front();
    return SIZE{size.width(), size.height()};
}

QIcon IconOfHandle(HICON icon) {
    auto it = Icons().icons.find(reinterpret_cast<uintptr_t>(icon));
    return it == Icons().icons.end() ? QIcon() : it->second;
}
