#include "shell/RegisterWebWnd.h"

#include "platform/dui/ContainerUI.h"
#include "platform/dui/LabelUI.h"

CRegisterWebWnd::CRegisterWebWnd(std::u16string title, std::u16string address, int width, int height)
    : m_title(std::move(title)), m_address(std::move(address)), m_width(width), m_height(height) {}

void CRegisterWebWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(m_title);
    }
    if (auto* body = m_pm.FindControl<CContainerUI>(u"v_layout")) {
        auto address = std::make_unique<CLabelUI>();
        address->SetName(u"address_label");
        address->SetText(m_address);
        address->SetFixedHeight(24);
        body->Add(std::move(address));
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_width > 0 || m_height > 0) {
        ResizeClient(m_width, m_height);
    }
}
