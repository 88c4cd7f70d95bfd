#pragma once

#include <QPoint>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class CPaintManagerUI;
class HostWidget;

// The window of user tooltips: a layout of the skin ("CustomToolTip.xml") with a text label named
// "tooltip_text" and a container "tooltip_images" that receives one picture per image path.
class ToolTipWindow {
public:
    ToolTipWindow();
    ~ToolTipWindow();
    ToolTipWindow(const ToolTipWindow&) = delete;
    ToolTipWindow& operator=(const ToolTipWindow&) = delete;

    void Show(const std::u16string& layout, const std::u16string& text, const std::vector<std::u16string>& images,
              int dpi, QPoint at);
    void Hide();
    bool IsVisible() const;
    CPaintManagerUI* GetManager() const { return m_manager.get(); }

private:
    bool Build(const std::u16string& layout);

    std::unique_ptr<CPaintManagerUI> m_manager;
    QPointer<HostWidget> m_widget;
    std::u16string m_layout;
};
