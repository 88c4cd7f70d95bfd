/*
 * Maps the Windows-style style bits onto a QMessageBox (buttons, icon, default, escape and
 * modality) and maps the clicked Qt button back to an IDOK, IDYES-style answer. Like the file
 * dialog, the box goes through a replaceable service in a mutex-guarded global, which a null
 * service resets to Qt. ShowBox answers without a box when modal runs are refused. The same mutex
 * guards the program icon path, which the Qt service reads when a request asks for the program
 * icon.
 */
#include "platform/win/MessageBox.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace {

struct ButtonChoice {
    QMessageBox::StandardButton button;
    int answer;
};

// The order of each list is the order of the buttons and the index the default-button bits pick;
// MB_OK and unknown types get a single Ok.
std::vector<ButtonChoice> ButtonsOf(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

// Icon values outside the four known ones show no icon.
QMessageBox::Icon IconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

class QtMessageBoxService final : public MessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override {
        // 0 tells the caller no box was shown, as no button answer is 0.
        if (!IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
            PlatformLog(PlatformLogLevel::Error, "message box asked for off the UI thread: " +
                                                     ToUtf8Text(request.caption) + " " + ToUtf8Text(request.text));
            return 0;
        }
        QMessageBox box(IconOf(request.style), ToQString(request.caption), ToQString(request.text),
                        QMessageBox::NoButton, GetWindowWidget(request.owner));
        const std::vector<ButtonChoice> buttons = ButtonsOf(request.style);
        for (const ButtonChoice& choice : buttons) {
            box.addButton(choice.button);
        }
        // MB_YESNO | MB_DEFBUTTON2 is 0x0104; masking gives 0x0100, shifted by 8 gives index 1,
        // the No button. MB_DEFBUTTON3 on a two-button box is out of range and sets no default.
        const size_t defaultIndex = (request.style & MB_DEFMASK) >> 8;
        if (defaultIndex < buttons.size()) {
            box.setDefaultButton(buttons[defaultIndex].button);
        }
        // Dismissing a box (Esc, the close button) is its most cautious answer.
        for (QMessageBox::StandardButton cautious : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
            if (box.button(cautious)) {
                box.setEscapeButton(cautious);
                break;
            }
        }
        // Qt has no system-wide modality, so both flags become application modal and stay on top.
        if (request.style & (MB_SYSTEMMODAL | MB_TOPMOST)) {
            box.setWindowModality(Qt::ApplicationModal);
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        if (request.programIcon) {
            const std::filesystem::path icon = GetProgramIconFile();
            if (!icon.empty()) {
                box.setWindowIcon(QIcon(QString::fromStdString(icon.string())));
            }
        }
        box.exec();
        // A box closed without a button being clicked gives NoButton here, which matches no choice
        // and falls through to the answer below.
        const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
        for (const ButtonChoice& choice : buttons) {
            if (choice.button == clicked) {
                return choice.answer;
            }
        }
        // A one-button box answers its only button; any other dismissed box answers IDCANCEL, even
        // when it has no Cancel button.
        return buttons.size() == 1 ? buttons.front().answer : IDCANCEL;
    }
};

std::mutex g_lock;
std::unique_ptr<MessageBoxService> g_service = std::make_unique<QtMessageBoxService>();
std::filesystem::path g_iconFile;

// Empty file here means Qt keeps its default icon.
int ShowBox(const MessageBoxRequest& request) {
    if (ModalRunsRefused()) {
        // Dismissed, as the box's own loop would answer it.
        const std::vector<ButtonChoice> buttons = ButtonsOf(request.style);
        // The same fallback answer the Qt service gives for a dismissed box.
        return buttons.size() == 1 ? buttons.front().answer : IDCANCEL;
    }
    return GetMessageBoxService().Show(request);
}

} // namespace

std::unique_ptr<MessageBoxService> SetMessageBoxService(std::unique_ptr<MessageBoxService> service) {
    std::lock_guard lock(g_lock);
    if (!service) {
        service = std::make_unique<QtMessageBoxService>();
    }
    std::swap(service, g_service);
    return service;
}

MessageBoxService& GetMessageBoxService() {
    std::lock_guard lock(g_lock);
    return *g_service;
}

int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style) {
    return ShowBox({owner, std::u16string(text), std::u16string(caption), style, false});
}

int MessageBoxWithProgramIcon(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style) {
    return ShowBox({owner, std::u16string(text), std::u16string(caption), style, true});
}

// The path is stored under the lock, but the Qt call is made after it is released; before a
// QApplication exists, only the stored path changes.
void SetProgramIconFile(const std::filesystem::path& imageFile) {
    {
        std::lock_guard lock(g_lock);
        g_iconFile = imageFile;
    }
    if (!imageFile.empty() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setWindowIcon(QIcon(QString::fromStdString(imageFile.string())));
    }
}

std::filesystem::path GetProgramIconFile() {
    std::lock_guard lock(g_lock);
    return g_iconFile;
}
