/*
 * Keeps one window's scale as both a DPI and a percent, each setter deriving the other with
 * rounded integer math, and scales single values, rectangles, sizes and points from 100 % layout
 * units to that scale.
 */
#include "platform/dui/DPI.h"

#include "platform/win/SystemInfo.h"

#include <cmath>

namespace {

// Rounds half away from zero, as the system's MulDiv does.
int MulDivRound(int value, int num, int den) {
    if (den == 0) {
        return value;
    }
    // Computed in double, so value*num cannot overflow int; at 150 % a value of 3 gives 4.5,
    // rounded to 5, and -3 gives -5.
    const double exact = static_cast<double>(value) * num / den;
    return static_cast<int>(exact < 0 ? std::ceil(exact - 0.5) : std::floor(exact + 0.5));
}

} // namespace

int CDPI::GetMainMonitorDPI() {
    return GetPrimaryScreenDpi();
}

void CDPI::SetDPI(int dpi) {
    if (dpi <= 0) {
        dpi = 96;
    }
    m_dpi = dpi;
    // 120 DPI gives 125 % and 144 DPI gives 150 %; SetScale(125) gives back 120 DPI.
    m_scale = MulDivRound(dpi, 100, 96);
}

void CDPI::SetScale(int percent) {
    if (percent <= 0) {
        percent = 100;
    }
    m_scale = percent;
    m_dpi = MulDivRound(percent, 96, 100);
}

int CDPI::Scale(int value) const {
    return m_scale == 100 ? value : MulDivRound(value, m_scale, 100);
}

int CDPI::ScaleBack(int value) const {
    return m_scale == 100 ? value : MulDivRound(value, 100, m_scale);
}

RECT CDPI::Scale(const RECT& rc) const {
    return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)};
}

SIZE CDPI::Scale(const SIZE& size) const {
    return SIZE{Scale(size.cx), Scale(size.cy)};
}

POINT CDPI::Scale(const POINT& pt) const {
    return POINT{Scale(pt.x), Scale(pt.y)};
}
