#pragma once

#include "platform/win/WinTypes.h"

// The scale of one window: 96 DPI is 100 %. Sizes of layouts are written at 100 % and scaled here.
class CDPI {
public:
    // The primary screen's DPI (the system-information service; tests script it).
    static int GetMainMonitorDPI();

    int GetDPI() const { return m_dpi; }
    // Percent, 100 at 96 DPI.
    int GetScale() const { return m_scale; }
    void SetDPI(int dpi);
    void SetScale(int percent);

    int Scale(int value) const;
    int ScaleBack(int value) const;
    RECT Scale(const RECT& rc) const;
    SIZE Scale(const SIZE& size) const;
    POINT Scale(const POINT& pt) const;

private:
    int m_dpi = 96;
    int m_scale = 100;
};
