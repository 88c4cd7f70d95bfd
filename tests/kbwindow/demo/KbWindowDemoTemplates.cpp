// The template tab of the knowledge-base window for the picture program: the service's template
// groups and the first group's templates, as their task replies bring them, with the pointer over
// the second template.
#include "kbwindow/FaqSortWnd.h"

#include "foundation/GlobalData.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/MessageData.h"
#include "service/TaskReplies.h"
#include "tests/gallery/WindowPictures.h"

#include <filesystem>
#include <string>

// In KbWindowDemo.cpp.
CFaqSortWnd* MakeDemoWindow(int scale);

// Builds the demo window at the given scale and opens its template tab. It posts a groups reply,
// then a files reply, delivering each before the next so the window handles them in that order. It
// then puts the pointer over the second row and saves the picture. It returns false only when the
// window cannot be made; otherwise it returns what the save returned.
bool RenderTemplates(const std::filesystem::path& folder, const std::string& name, int scale) {
    CFaqSortWnd* window = MakeDemoWindow(scale);
    if (!window) {
        return false;
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<COptionUI>(u"side_template_option")->Activate();
    // Delivered before any reply is posted, so the tab switch has been handled when the groups
    // arrive.
    DeliverPostedMessages();

    auto groups = std::make_unique<TemplateGroupsReply>();
    groups->groups = {CateRow{}, CateRow{}, CateRow{}};
    const char* groupNames[] = {"电商零售", "教育培训", "本地生活服务与到家维修"};
    for (int i = 0; i < 3; ++i) {
        // The three groups get ids 3, 4 and 5, in the order of the names above.
        groups->groups[static_cast<size_t>(i)].id = 3 + i;
        groups->groups[static_cast<size_t>(i)].name = groupNames[i];
    }
    // The reply's ownership goes with the message; the window reads it when the message is
    // delivered.
    PostMessage(window->GetHWND(), WM_TEMPLATE_CATEGORY, 1, 0, std::move(groups));
    DeliverPostedMessages();
    auto files = std::make_unique<TemplateFilesReply>();
    files->groupId = 0;
    const struct {
        int id;
        int count;
        const char* name;
        const char* remark;
    } rows[] = {{31, 48, "售后服务", "退换货、发票、运费与质量问题的常用回复，适合网店客服日常使用。"},
                {32, 26, "售前咨询", "尺码、库存、发货时间与优惠活动的解答。"},
                {41, 35, "课程报名与退费说明（含试听、分期与转班）", "报名流程、上课时间、退费规则与转班手续，面向招生老师和班主任。"},
                {51, 12, "上门维修", ""}};
    for (const auto& row : rows) {
        TemplateFileRow file;
        file.templateFileId = row.id;
        file.templateGroupId = 0;
        file.faqCount = row.count;
        file.templateFileName = row.name;
        file.remark = row.remark;
        files->files.push_back(file);
    }
    PostMessage(window->GetHWND(), WM_TEMPLATE_FILE, 1, 0, std::move(files));
    DeliverPostedMessages();
    // Lays the list out so its rows have positions before the hover event reaches one of them.
    pm.UpdateLayout();
    // The hover needs at least two rows, since index 1 is the second template.
    if (CListUI* list = window->GetTemplateList(); list && list->GetCount() > 1) {
        TEventUI enter;
        enter.Type = UIEVENT_MOUSEENTER;
        list->GetItemAt(1)->DoEvent(enter);
    }
    const bool saved = pictures::Save(window->GetHWND(), pm, folder, name);
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    // The window is already gone; this clears the global template store the replies may have
    // filled, so a later render does not start with these rows.
    GlobalData::GetInstance().GetTemplateConf().Clear(false);
    return saved;
}
