/*
 * Brings a SystemSetting read from file into range, together with the panel width kept in the
 * application data object. Out-of-range values go back to their defaults, and heights and widths
 * are limited against the screen measured in unscaled pixels.
 */
#include "data/SystemSetting.h"

#include "foundation/GlobalData.h"
#include "platform/win/SystemInfo.h"

#include <cmath>

namespace {

// Screen pixels back to the unscaled pixels the settings keep, rounded to the nearest.
int Unscaled(int pixels, const GlobalData& data) {
    // dpiScale works as a percentage: 1080 device pixels at 150 give 720. Without DPI adaptation,
    // or without a scale above 0, pixels pass through unchanged.
    if (!data.adaptDpi || data.dpiScale <= 0) {
        return pixels;
    }
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 100.0 / data.dpiScale));
}

bool IsScope(int value) {
    return value >= 1 && value <= 3;
}

} // namespace

void SystemSetting::ValidateForScreen(int screenWidth, int screenHeight) {
    GlobalData& data = GlobalData::GetInstance();
    if (showphraselen < 1 || showphraselen > 15) {
        showphraselen = 15;
    }
    if (showphraseline < 0 || showphraseline > 3) {
        showphraseline = 0;
    }
    // Each tab height must lie between 1 and half the unscaled screen height; e.g. a 1080-pixel
    // screen at 150 gives a limit of 360, so a stored 400 falls back to 120.
    const int limit = Unscaled(screenHeight, data) / 2;
    for (int* height : {&tagHeightPub, &tagHeightPri, &tagHeightGrp, &tagHeightEmoticonPub, &tagHeightEmoticonPri,
                        &tagHeightEmoticonGrp, &tagHeightEmoticonNet}) {
        if (*height <= 0 || *height > limit) {
            *height = 120;
        }
    }
    const int width = Unscaled(screenWidth, data);
    if (data.panelWidth < 180) {
        data.panelWidth = 180;
    }
    // For example, a 1920-pixel screen at 150 is 1280 unscaled; a panel of 1250 fails 1250 + 50 <=
    // 1280 and becomes 1180.
    if (data.panelWidth + 50 > width) {
        data.panelWidth = width - 100;
    }
    if (cateMode < 0 || cateMode > 2) {
        // Both the mode in use and the one to store go back to 1.
        cateMode = cateModeToStore = 1;
    }
    if (cateColorPub < 1 || cateColorPub > 15) {
        cateColorPub = 1;
    }
    if (cateColorPri < 1 || cateColorPri > 15) {
        cateColorPri = 2;
    }
    if (cateColorGrp < 1 || cateColorGrp > 15) {
        cateColorGrp = 3;
    }
    if (winMode != 1 && winMode != 2) {
        winMode = 2;
    }
    if (departmentId < 0) {
        departmentId = 0;
    }
    const bool distinct =
        tagOrderFirst != tagOrderSecond && tagOrderFirst != tagOrderThird && tagOrderSecond != tagOrderThird;
    // The three tab orders must be 1, 2 and 3 in some order; a duplicate or an out-of-range value
    // resets all three.
    if (!distinct || !IsScope(tagOrderFirst) || !IsScope(tagOrderSecond) || !IsScope(tagOrderThird)) {
        tagOrderFirst = 1;
        tagOrderSecond = 2;
        tagOrderThird = 3;
    }
}

void SystemSetting::Validate() {
    ValidateForScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}
