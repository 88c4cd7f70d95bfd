/*
 * Runs the start-up checks and takes the single-instance lock, keeping both results in one
 * process-wide AppModule that is made on first use. Init checks rich text first and ends the start
 * if it fails. A picture failure is shown and logged, but the start goes on, and the editor
 * services read imagesReady later through a lambda. AcquireSingleInstance stores the lock in the
 * same object so that it lives until it is released. The start is refused only when another
 * instance holds the lock.
 */
#include "app/AppModule.h"

#include "editors/EditorSupport.h"
#include "foundation/AppFolders.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ToolkitSupport.h"
#include "platform/win/Restart.h"

#include <system_error>

namespace {

constexpr std::string_view kInstanceLockName = "ParlaVox";

// Each char of the decimal text is widened on its own; digits and the minus sign are ASCII, so -3
// becomes u"-3" exactly.
std::u16string Decimal(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

void ShowStartMessage(std::u16string_view text) {
    ShowMessageBox(nullptr, text, kProductCaption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

} // namespace

// A function-local static: it is built on the first call and shared by every later caller until
// the process ends.
AppModule& AppModule::GetInstance() {
    static AppModule module;
    return module;
}

std::u16string RichTextFailureText(int code) {
    return u"文本编辑组件加载失败（错误码：" + Decimal(code) + u"）";
}

std::u16string ImageFailureText(int code) {
    return u"图片编辑组件加载失败（错误码：" + Decimal(code) + u"）";
}

std::u16string AlreadyRunningText() {
    return std::u16string(kProductCaption) + u"已经在运行了";
}

bool AppModule::Init() {
    const int richText = CheckRichTextSupport();
    // Only code 0 counts as ready; any other code, negative ones included, ends the start.
    richTextReady = richText == 0;
    if (!richTextReady) {
        Logger::GetInstance().Error("rich text support missing, code " + std::to_string(richText));
        ShowStartMessage(RichTextFailureText(richText));
        return false;
    }
    const int images = CheckImageSupport();
    imagesReady = images == 0;
    // The reply editor does not open without it, and says so.
    GetEditorServices().imageSupportMissing = [] { return !AppModule::GetInstance().imagesReady; };
    if (!imagesReady) {
        Logger::GetInstance().Error("picture formats missing, code " + std::to_string(images));
        ShowStartMessage(ImageFailureText(images));
    }
    return true;
}

bool AcquireSingleInstance(const std::vector<std::string>& arguments, InstanceLockOptions options) {
    // This overwrites any predecessor pid the caller put in the options, which arrive as a copy.
    options.predecessorPid = PredecessorPidFromArguments(arguments);
    const std::filesystem::path dataFolder = GetDataFolder();
    std::error_code ec;
    // Errors are swallowed through ec; a folder that cannot be made shows up only as the lock's
    // own status.
    std::filesystem::create_directories(dataFolder, ec);
    AppModule& module = AppModule::GetInstance();
    module.instanceLock = InstanceLock::Acquire(kInstanceLockName, dataFolder, options);
    switch (module.instanceLock.Status()) {
    case InstanceLockStatus::Acquired:
        return true;
    case InstanceLockStatus::HeldByOther:
        ShowStartMessage(AlreadyRunningText());
        return false;
    case InstanceLockStatus::Failed:
        break;
    }
    // Telling the agent "already running" when nothing runs would lock them out for good.
    Logger::GetInstance().Warn("single-instance lock unavailable at " + module.instanceLock.Path().string());
    // Reached only by the Failed case, which breaks out of the switch.
    return true;
}
