/*
 * Shows the open, multi-open and save dialogs through one replaceable service held in a
 * mutex-guarded global, with the Qt service installed at static start and put back whenever a null
 * service is set. RunFileDialog first asks ModalRunsRefused, then hands the request to the current
 * service. ParseFileDialogFilter turns the NUL-separated list callers pass into description and
 * pattern pairs, which the Qt service turns into Qt name filters.
 */
#include "platform/win/FileDialog.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <mutex>

namespace {

// "Images (*.png *.jpg)" from the Windows pair.
QString QtFilterOf(const FileDialogFilter& filter) {
    // {"Images", "*.png;*.jpg"} gives "Images (*.png *.jpg)"; simplified() collapses the double
    // space that "*.png; *.jpg" would leave after the replace.
    QString patterns = ToQString(filter.patterns);
    patterns.replace(u';', u' ');
    return ToQString(filter.description) + QStringLiteral(" (") + patterns.simplified() + u')';
}

class QtFileDialogService final : public FileDialogService {
public:
    FileDialogResult Run(const FileDialogRequest& request) override {
        FileDialogResult result;
        // QFileDialog needs a widget application, not only a core one; the error code tells the
        // caller no dialog was shown, which an empty path list with code 0 (a cancel) would not.
        if (!IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
            PlatformLog(PlatformLogLevel::Error, "file dialog asked for off the UI thread");
            result.errorCode = kFileDialogUnavailable;
            return result;
        }
        QFileDialog dialog(GetWindowWidget(request.owner), ToQString(request.title));
        QStringList filters;
        for (const FileDialogFilter& filter : request.filters) {
            filters << QtFilterOf(filter);
        }
        // With no filters the dialog keeps Qt's default of showing every file.
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        }
        switch (request.kind) {
        case FileDialogKind::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogKind::OpenMultiple:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogKind::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(ToQString(request.defaultExt));
            dialog.selectFile(ToQString(request.proposedName));
            break;
        }
        // A rejected dialog returns no paths and error code 0, which callers read as a cancel.
        if (dialog.exec() != QDialog::Accepted) {
            return result;
        }
        for (const QString& file : dialog.selectedFiles()) {
            result.paths.push_back(FromQString(file));
        }
        return result;
    }
};

std::mutex g_lock;
std::unique_ptr<FileDialogService> g_service = std::make_unique<QtFileDialogService>();

} // namespace

// The old service comes back to the caller, so a test can install a script and later restore what
// was there.
std::unique_ptr<FileDialogService> SetFileDialogService(std::unique_ptr<FileDialogService> service) {
    std::lock_guard lock(g_lock);
    if (!service) {
        service = std::make_unique<QtFileDialogService>();
    }
    std::swap(service, g_service);
    return service;
}

FileDialogService& GetFileDialogService() {
    std::lock_guard lock(g_lock);
    return *g_service;
}

FileDialogResult RunFileDialog(const FileDialogRequest& request) {
    // A refused run looks to the caller like a cancel: no paths, zero error code.
    if (ModalRunsRefused()) {
        return {};
    }
    return GetFileDialogService().Run(request);
}

// u"Images\0*.png\0All\0*.*\0\0" splits into four pieces and yields two filters; an odd count
// leaves the last description without a pair, and the loop at the end drops it.
std::vector<FileDialogFilter> ParseFileDialogFilter(std::u16string_view filter) {
    std::vector<std::u16string_view> pieces;
    while (!filter.empty()) {
        const size_t end = filter.find(u'\0');
        const std::u16string_view piece = filter.substr(0, end);
        // An empty piece ends parsing, so anything after two NULs in a row is ignored.
        if (piece.empty()) {
            break; // the closing NUL of the list
        }
        pieces.push_back(piece);
        // With no closing NUL the remaining text is the last piece.
        if (end == std::u16string_view::npos) {
            break;
        }
        filter.remove_prefix(end + 1);
    }
    std::vector<FileDialogFilter> out;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        out.push_back({std::u16string(pieces[i]), std::u16string(pieces[i + 1])});
    }
    return out;
}
