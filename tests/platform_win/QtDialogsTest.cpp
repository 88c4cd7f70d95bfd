/*
 * Runs the message box and file dialog wrappers against Qt's real widgets instead of the harness's
 * scripted services. The constructor clears both services, and the destructor re-allows modal
 * runs, so a cancelling test cannot leave later tests refused. WhenModalShows polls for a visible
 * modal widget and runs a callback inside that dialog's own event loop to read and close it. The
 * tests check the Chinese button texts, and that CancelModalRuns ends open and later modal loops
 * until AllowModalRuns.
 */
#include "platform/win/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The harness scripts boxes and dialogs; these tests need Qt's own.
class QtDialogs : public ::testing::Test {
protected:
    QtDialogs() {
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
    }
    ~QtDialogs() override { AllowModalRuns(); }

    // Runs `look` on the modal dialog once it is up, from inside its own loop.
    static void WhenModalShows(std::function<void(QWidget*)> look) {
        // The timer is parented to qApp and deleted with deleteLater after its single successful
        // check, so it outlives this function.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, look = std::move(look)] {
            // Polling every 5 ms is needed because the dialog only appears after the blocking call
            // below has started.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                timer->stop();
                timer->deleteLater();
                look(modal);
            }
        });
        timer->start(5);
    }

    UiTestHarness m_ui;
};

QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            // Mnemonic '&' markers are dropped, and the list is sorted so the check does not
            // depend on button layout.
            texts << button->text().remove(u'&');
        }
    }
    texts.sort();
    return texts;
}

TEST_F(QtDialogs, QtsOwnButtonsAndFileDialogSpeakChinese) {
    QStringList boxButtons;
    WhenModalShows([&](QWidget* box) {
        boxButtons = ButtonTexts(box);
        static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    // Clicking the No button makes the wrapper return IDNO.
    EXPECT_EQ(MessageBox(nullptr, u"确定删除吗？", u"提示", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(boxButtons, (QStringList{QStringLiteral("否(N)"), QStringLiteral("是(Y)")}));

    WhenModalShows([&](QWidget* box) {
        boxButtons = ButtonTexts(box);
        static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, u"已保存", u"提示", MB_OK), IDOK);
    EXPECT_EQ(boxButtons, QStringList{QStringLiteral("确定")});

    QString lookIn;
    QStringList dialogButtons;
    WhenModalShows([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(fileDialog, nullptr);
        if (auto* label = fileDialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
            lookIn = label->text();
        }
        // Only the button box is searched, so the file dialog's toolbar buttons stay out of the
        // list.
        dialogButtons = ButtonTexts(fileDialog->findChild<QDialogButtonBox*>());
        fileDialog->reject();
    });
    FileDialogRequest request;
    request.title = u"导入";
    EXPECT_TRUE(RunFileDialog(request).paths.empty());
    EXPECT_EQ(lookIn, QStringLiteral("查找范围："));
    EXPECT_EQ(dialogButtons, (QStringList{QStringLiteral("取消"), QStringLiteral("打开(O)")}));
}

// The program ending from a signal while a box is up inside a modal window: both end cancelled,
// and what would open next does not wait for the agent either.
TEST_F(QtDialogs, AnEndingProgramCancelsEveryOpenAndLaterModalLoop) {
    int boxAnswer = 0;
    RecordingWindow window(u"parlavox_ModalWnd", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            // Cancelling from inside the box's loop ends the box and also the modal run around it,
            // both with IDCANCEL.
            WhenModalShows([](QWidget*) { CancelModalRuns(); });
            boxAnswer = MessageBox(hwnd, u"检测到以下快捷键与其他应用冲突", u"提示", MB_YESNO);
        }
        return std::nullopt;
    });
    SetTimer(window.Handle(), 1, 10);
    EXPECT_EQ(RunModal(window.Handle()), IDCANCEL);
    EXPECT_EQ(boxAnswer, IDCANCEL);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // While cancelled, a yes/no box answers IDCANCEL but an OK-only box answers IDOK. The file
    // dialog returns no paths, RunModal gives IDCANCEL and the popup menu returns 0.
    EXPECT_EQ(MessageBox(nullptr, u"?", u"c", MB_YESNO), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, u"?", u"c", MB_OK), IDOK);
    EXPECT_TRUE(RunFileDialog({}).paths.empty());
    EXPECT_EQ(RunModal(window.Handle()), IDCANCEL);
    PopupMenu menu;
    AppendMenu(menu, MF_STRING, 2026, u"新建话术");
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, window.Handle()), 0);

    // A new start opens boxes again.
    AllowModalRuns();
    // After AllowModalRuns a real box runs again and the clicked Yes comes back as IDYES.
    WhenModalShows([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(MessageBox(nullptr, u"?", u"c", MB_YESNO), IDYES);
}

} // namespace
