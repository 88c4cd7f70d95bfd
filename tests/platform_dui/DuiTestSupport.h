/*
 * Provides shared support for the DUI tests: a custom list row, a record of notifications, a test
 * window and a fixture that opens that window. CTestWnd records every notification it receives in
 * order and then passes it to WindowImplBase, and Of filters those records by type. DuiWindowTest
 * points resources at the fixture skin folder before each test. Open creates and shows a window,
 * pumps events until idle and lays the window out, so control positions are ready when it returns.
 */
#pragma once

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/testing/UiTestHarness.h"

#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A custom row as the windows build them: a text and a button, made in code.
class CTestRowUI : public CListContainerElementUI {
public:
    // The row has a label followed by a button, 40 x 20, and both carry the row's tag. The default
    // height of 30 is what the list tests' scroll arithmetic assumes.
    static std::unique_ptr<CTestRowUI> Make(std::u16string_view text, UINT_PTR tag, int height = 30) {
        auto row = std::make_unique<CTestRowUI>();
        row->SetTag(tag);
        row->SetFixedHeight(height);
        row->SetChildVAlign(DT_VCENTER);
        auto label = std::make_unique<CLabelUI>();
        label->SetName(u"row_text");
        label->SetText(text);
        label->SetAttribute(u"endellipsis", u"true");
        label->SetAttribute(u"noprefix", u"true");
        // The row owns its children; m_text and m_button only point to them, taking the pointers
        // that Add returns.
        row->m_text = row->Add(std::move(label));
        auto button = std::make_unique<CButtonUI>();
        button->SetName(u"row_btn");
        button->SetFixedWidth(40);
        button->SetFixedHeight(20);
        button->SetText(u"发送");
        button->SetTag(tag);
        row->m_button = row->Add(std::move(button));
        return row;
    }
    CLabelUI* Text() const { return m_text; }
    CButtonUI* Button() const { return m_button; }

private:
    CLabelUI* m_text = nullptr;
    CButtonUI* m_button = nullptr;
};

// A copy of one notification. The sender name is taken at the time of the notification, while
// sender is a raw pointer the record does not own.
struct RecordedNotify {
    std::u16string type;
    CControlUI* sender = nullptr;
    std::u16string senderName;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The test window: records every notification and makes "TestRow" controls of its layout.
class CTestWnd : public WindowImplBase {
public:
    explicit CTestWnd(std::u16string skin = u"TestWindow.xml") : m_skin(std::move(skin)) {}
    std::u16string GetWindowClassName() const override { return u"parlavox_TestDuiWnd"; }
    std::u16string GetSkinFile() override { return m_skin; }
    // Only the "TestRow" class name produces a control, a row with the text "from layout" and the
    // tag 99; any other name gets null.
    std::unique_ptr<CControlUI> CreateControl(std::u16string_view className) override {
        if (className == u"TestRow") {
            return CTestRowUI::Make(u"from layout", 99);
        }
        return nullptr;
    }
    void InitWindow() override { ++initCount; }
    // Records before forwarding, so the record exists even when the base class acts on the
    // message.
    void Notify(TNotifyUI& msg) override {
        notes.push_back(
            {msg.sType, msg.pSender, msg.pSender ? msg.pSender->GetName() : std::u16string(), msg.wParam, msg.lParam});
        WindowImplBase::Notify(msg);
    }
    // Returns copies of the records of one type, in the order they arrived.
    std::vector<RecordedNotify> Of(std::u16string_view type) const {
        std::vector<RecordedNotify> out;
        for (const RecordedNotify& n : notes) {
            if (n.type == type) {
                out.push_back(n);
            }
        }
        return out;
    }
    CPaintManagerUI& PM() { return m_pm; }

    std::vector<RecordedNotify> notes;
    int initCount = 0;

private:
    std::u16string m_skin;
};

// Skin from tests/fixtures/dui, a harness, and the test window shown at 100 %.
class DuiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A zip left over from another test is cleared, so names resolve against the fixture
        // folder.
        CPaintManagerUI::ClearResourceZip();
        CPaintManagerUI::SetResourcePath(u"" PARLAVOX_FIXTURES "/dui");
    }
    void TearDown() override { CPaintManagerUI::SetResourcePath(u""); }

    CTestWnd* Open(std::u16string skin = u"TestWindow.xml") {
        CTestWnd* wnd = WindowImplBase::New<CTestWnd>(std::move(skin));
        // Returns null if Create fails, so tests must check the result before using it.
        if (!wnd->Create(nullptr, u"test", WS_POPUP, 0)) {
            return nullptr;
        }
        wnd->ShowWindow(true, false);
        // The window's events are processed before layout, so GetPos is valid when Open returns.
        m_ui.PumpUntilIdle();
        wnd->PM().UpdateLayout();
        return wnd;
    }
    QWidget* Host(CTestWnd* wnd) { return wnd->PM().GetHostWidget(); }
    static QPoint Center(const CControlUI* control) {
        const RECT& rc = control->GetPos();
        // Integer midpoint of the control's rectangle in window coordinates.
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }

    UiTestHarness m_ui;
};

#include <filesystem>

// Goes through the narrow native string of the path and then through QString to reach UTF-16.
inline std::u16string FromQtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string()).toStdU16String();
}
