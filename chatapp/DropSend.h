#pragma once

#include "platform/desktop/Ole.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Files for the chat apps that take them only by drag and drop (hook 93): a real drag from this
// process onto the chat window, with a drop source that drops by itself after a short delay.
// Runs on the UI thread.

// 0, or what stopped the drop: kErrorTargetNotInFront when the chat window was not in front (or
// kErrorHotkeyKeyHeld at the Enter after it, see InputSimulation.h), else a negative result
// (E_ABORT, E_FAIL, E_OUTOFMEMORY or the drag's own).
int32_t Drop2IMAction(HWND input, const std::vector<std::u16string>& files, bool send, int click, bool isFirst,
                      std::u16string_view appId, int focusPause, int clickPause, int pastePause);
HRESULT DoDragDropFiles(HWND input, const std::vector<std::u16string>& files, POINT clientPoint, POINT screenPoint,
                        RECT windowRect, int dropDelay, bool pressButton, bool restoreCursor);
UINT GetPreferredDropEffectFormat();
bool IsChromeRenderWidget(HWND hwnd);

// The next drop is the first of the program (it gets the longer waits); tests set it back.
void SetFirstDropPending(bool pending);

// What a drag offers: the file list (CF_HDROP) and the drop effect copy.
class CDataObject final : public IDataObject {
public:
    CDataObject(std::string dropFiles, std::string dropEffect);
    std::vector<UINT> Formats() const override;
    HRESULT GetData(UINT format, std::string* data) const override;

private:
    std::string m_dropFiles;
    std::string m_dropEffect;
};

// Holds the pointer over the input box and drops after the delay; cancels after the time-out or
// when another program comes to the front.
class CDragPathDropSource final : public IDropSource {
public:
    static constexpr int kMaxDropDelay = 5000;
    static constexpr int kTimeout = 5000;

    CDragPathDropSource(HWND root, int dropDelay, POINT hold);
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;
    const RECT& HoldBox() const { return m_holdBox; }

private:
    int m_dropDelay;
    int m_timeout = kTimeout;
    HWND m_root;
    uint64_t m_start = 0;
    POINT m_hold;
    RECT m_holdBox;
};
