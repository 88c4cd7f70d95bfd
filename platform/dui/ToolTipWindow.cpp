/*
 * Shows a frameless tooltip built from a skin layout: Show builds or reuses the window, fills the
 * text label and picture row found by name, sizes the window to its content at the given DPI and
 * shows it at a point. The paint manager owns the controls; the HostWidget is held by QPointer and
 * left to Qt to delete.
 */
#include "platform/dui/ToolTipWindow.h"

#include "platform/dui/ContainerUI.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/HostWidget.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/VerticalLayoutUI.h"

#include <algorithm>

namespace {

constexpr int kMaxImageSide = 160;
// Built when the given layout yields no root; it carries the two named parts that Show fills.
constexpr std::u16string_view kFallbackLayout =
    u"<Window size=\"320,0\"><VerticalLayout bkcolor=\"#FFFFFFE1\" bordersize=\"1\" bordercolor=\"#FF767676\" "
    u"inset=\"6,6,6,6\" childpadding=\"6\" autocalcheight=\"true\">"
    u"<Label name=\"tooltip_text\" wordbreak=\"true\" autocalcheight=\"true\" noprefix=\"true\"/>"
    u"<HorizontalLayout name=\"tooltip_images\" height=\"160\" childpadding=\"4\"/>"
    u"</VerticalLayout></Window>";

} // namespace

ToolTipWindow::ToolTipWindow() = default;

ToolTipWindow::~ToolTipWindow() {
    // The widget is cut off from the manager, which dies with this object, and Qt deletes it
    // later.
    if (m_widget) {
        m_widget->DetachManager();
        m_widget->hide();
        m_widget->deleteLater();
    }
}

bool ToolTipWindow::Build(const std::u16string& layout) {
    // The same layout string reuses the window already built.
    if (m_manager && m_layout == layout) {
        return true;
    }
    if (m_widget) {
        // The old widget stops referring to its manager before the assignment below destroys that
        // manager.
        m_widget->DetachManager();
        m_widget->deleteLater();
    }
    m_manager = std::make_unique<CPaintManagerUI>();
    m_widget = new HostWidget(m_manager.get());
    m_widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // Shown as a tooltip without taking activation from the active window.
    m_widget->setAttribute(Qt::WA_ShowWithoutActivating);
    m_manager->Init(nullptr, m_widget.data());
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(layout, nullptr, m_manager.get());
    if (!root) {
        root = builder.Create(kFallbackLayout, nullptr, m_manager.get());
    }
    m_layout = layout;
    return root && m_manager->AttachDialog(std::move(root));
}

void ToolTipWindow::Show(const std::u16string& layout, const std::u16string& text,
                         const std::vector<std::u16string>& images, int dpi, QPoint at) {
    if (!Build(layout)) {
        return;
    }
    m_manager->SetDPI(dpi);
    if (auto* label = m_manager->FindControl<CLabelUI>(u"tooltip_text")) {
        label->SetText(text);
        // An empty text hides the label.
        label->SetVisible(!text.empty());
    }
    if (auto* box = m_manager->FindControl<CContainerUI>(u"tooltip_images")) {
        box->RemoveAll();
        for (const std::u16string& path : images) {
            const TImageInfo* image = CPaintManagerUI::GetImage(path);
            // Paths that yield no image, or an empty one, add no picture.
            if (!image || image->nX <= 0 || image->nY <= 0) {
                continue;
            }
            // Scales down only, to fit a 160 square: 400 by 200 becomes 160 by 80, while 100 by 50
            // stays as it is.
            const double fit = std::min(1.0, static_cast<double>(kMaxImageSide) / std::max(image->nX, image->nY));
            auto picture = std::make_unique<CControlUI>();
            picture->SetBkImage(path);
            picture->SetFixedWidth(std::max(1, static_cast<int>(image->nX * fit)));
            picture->SetFixedHeight(std::max(1, static_cast<int>(image->nY * fit)));
            box->Add(std::move(picture));
        }
        // The picture row hides when no image was added.
        box->SetVisible(box->GetCount() > 0);
    }
    const SIZE init = m_manager->GetInitSize();
    // Width is the layout's width, or 320 when it gives none, scaled for the DPI; the root's
    // estimate at that width replaces the layout's height when positive.
    const int width = m_manager->GetDPIObj()->Scale(init.cx > 0 ? init.cx : 320);
    int height = m_manager->GetDPIObj()->Scale(init.cy);
    if (CControlUI* root = m_manager->GetRoot()) {
        const int wanted = root->EstimateSize(SIZE{width, 9999}).cy;
        if (wanted > 0) {
            height = wanted;
        }
    }
    m_widget->setGeometry(at.x(), at.y(), width, std::max(height, 1));
    m_manager->NeedUpdate();
    m_widget->show();
}

void ToolTipWindow::Hide() {
    if (m_widget) {
        m_widget->hide();
    }
}

bool ToolTipWindow::IsVisible() const {
    return m_widget && m_widget->isVisible();
}
