#include "platform/dui/WindowImage.h"

#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QPixmap>
#include <QWidget>

bool SaveWindowImage(HWND hwnd, std::u16string_view pngPath) {
    QWidget* widget = GetWindowWidget(hwnd);
    if (!widget || widget->width() <= 0 || widget->height() <= 0) {
        return false;
    }
    // Hidden widgets have not laid out for their size yet; grab() sends what is pending first.
    const QPixmap pixels = widget->grab();
    return !pixels.isNull() && pixels.save(ToQString(pngPath), "PNG");
}
