// The top of the knowledge-base window for the picture program: the reply page of an agent whose
// department has a long name, and the first-run hint on the reply, search and emoticon pages.
#include "data/ConfigManager.h"
#include "kbwindow/FaqSortWnd.h"

#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/dui/OptionUI.h"
#include "tests/gallery/WindowPictures.h"

#include <filesystem>
#include <string>

// In KbWindowDemo.cpp.
CFaqSortWnd* MakeDemoWindow(int scale);

namespace {

// Saves the picture, then destroys the window and delivers what the destruction posted. It returns
// the save's result whether or not the window went away cleanly.
bool SaveAndDestroy(CFaqSortWnd* window, const std::filesystem::path& folder, const std::string& name) {
    const bool saved = pictures::Save(window->GetHWND(), window->GetPaintManager(), folder, name);
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    return saved;
}

} // namespace

bool RenderDepartmentTab(const std::filesystem::path& folder, const std::string& name, int scale,
                         const std::u16string& department) {
    GlobalData& data = GlobalData::GetInstance();
    // Copies of the login user's groups and choice, put back after the picture whether or not a
    // window was made.
    const auto groups = data.loginUser.groupList;
    const DepartmentChoice choice = data.loginUser.faqGroup;
    // Two groups: id 7 carries the department name under test, and id 8 is a short one to set
    // beside it; the choice points at 7.
    data.loginUser.groupList = {UserGroup{7, Utf16ToUtf8(department), false, 0, {}}, UserGroup{8, "销售部", false, 0, {}}};
    data.loginUser.faqGroup = DepartmentChoice{7, department, 0};
    CFaqSortWnd* window = MakeDemoWindow(scale);
    bool saved = false;
    if (window) {
        // The reply tab is chosen by activating its option, and the posted messages are delivered
        // so the switch is done before saving.
        window->GetPaintManager().FindControl<COptionUI>(u"grp_faq_option")->Activate();
        DeliverPostedMessages();
        saved = SaveAndDestroy(window, folder, name);
    }
    data.loginUser.groupList = groups;
    data.loginUser.faqGroup = choice;
    return saved;
}

bool RenderFirstRunHint(const std::filesystem::path& folder, const std::string& name, int scale, const char16_t* page) {
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // The flag is on only while the window is being made, so it is off again for later windows
    // even when this one fails.
    setting.firstRunAtStart = true;
    CFaqSortWnd* window = MakeDemoWindow(scale);
    setting.firstRunAtStart = false;
    if (!window) {
        return false;
    }
    // A null page keeps whatever page the window opened on.
    if (page) {
        window->GetPaintManager().FindControl<COptionUI>(page)->Activate();
        DeliverPostedMessages();
    }
    return SaveAndDestroy(window, folder, name);
}
