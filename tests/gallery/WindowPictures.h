#pragma once

// What the picture programs share (the knowledge-base window's kbwindow_demo and the gallery of the
// other windows): the headless session they draw in, the scale of the windows they make, and the
// picture of a window as a PNG file.

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImage.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pictures {

// Qt offscreen, unless the caller's environment says otherwise; call before the UI harness is made.
inline void UseOffscreenQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// The skin the build packed; false (said on stderr) when it cannot be read.
inline bool OpenSkin(const char16_t* archive) {
    if (OpenSkinArchive(archive)) {
        return true;
    }
    std::fprintf(stderr, "the skin archive cannot be read\n");
    return false;
}

// Windows made from now on are drawn at this percentage (100, 150, ...), as on a monitor of that DPI.
inline void UseScale(int scale) {
    GlobalData& data = GlobalData::GetInstance();
    data.dpiScale = scale;
    data.monitorDpi = 96 * scale / 100;
    data.adaptDpi = true;
}

// Lays the window out, handles what is posted, and saves it as <folder>/<name>.png.
inline bool Save(HWND hwnd, CPaintManagerUI& pm, const std::filesystem::path& folder, const std::string& name) {
    DeliverPostedMessages();
    pm.UpdateLayout();
    DeliverPostedMessages();
    const std::filesystem::path file = folder / (name + ".png");
    const bool saved = SaveWindowImage(hwnd, FromFsPath(file));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.string().c_str());
    return saved;
}

// Makes a dialog the way its opener does, but without the modal run.
template <class T, class... Args> T* MakeDialog(std::u16string_view title, Args&&... args) {
    auto* window = WindowImplBase::New<T>(std::forward<Args>(args)...);
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return nullptr;
    }
    window->CenterWindow();
    return window;
}

} // namespace pictures
