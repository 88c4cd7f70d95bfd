// Draws the windows that neither the headless demo nor kbwindow_demo reaches, with sample data,
// into PNG files at 100 % and at 150 %, for looking at their layouts without a display:
//
//   gallery [<folder>] [<window>...]   (default: the build's demo/gallery/ folder, every window)
//
// Each window writes <window>-100.png and <window>-150.png. A window joins the gallery with one line
// in kWindows: its name and a maker that creates and shows it as an agent would see it.

#include "bulk/dialogs/ExportFaqWnd.h"
#include "bulk/dialogs/TemplateFileWnd.h"
#include "service/HttpTask.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "bulk/dialogs/UploadModeWnd.h"
#include "data/ConfigManager.h"
#include "editors/AddFaqCateWnd.h"
#include "editors/AiHotKeyWnd.h"
#include "editors/ColorWnd.h"
#include "editors/DelMsgWnd.h"
#include "tests/gallery/ReplyEditorPictures.h"
#include "editors/FaqHotKeyWnd.h"
#include "editors/FaqHotkeyListWnd.h"
#include "chatapp/HotkeyManager.h"
#include "editors/SelectCateWnd.h"
#include "editors/SortCateWnd.h"
#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "kbwindow/PhraseWnd.h"
#include "media/dialogs/ModEmoticonWnd.h"
#include "media/dialogs/AddCloudFileCateWnd.h"
#include "media/dialogs/AddCloudFileWnd.h"
#include "media/dialogs/LocalDocumentWnds.h"
#include "media/dialogs/ModFileWnd.h"
#include "media/dialogs/ProgressWnd.h"
#include "media/dialogs/SelectFileWnd.h"
#include "media/dialogs/ViewImageWnd.h"
#include "platform/dui/ProgressUI.h"
#include "platform/image/Image.h"
#include "kbwindow/ShortCutWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/gallery/AiChatPictures.h"
#include "tests/gallery/EmoticonDialogPictures.h"
#include "tests/gallery/SearchWindows.h"
#include "tests/gallery/SettingPictures.h"
#include "tests/gallery/SampleDocuments.h"
#include "tests/gallery/ShellPictures.h"
#include "tests/gallery/UpgradePictures.h"
#include "tests/gallery/WindowPictures.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A window as the gallery shows it: its object is the toolkit's, freed when the window goes.
struct Shown {
    // A null handle is the only failure sign a maker gives: main then prints that the window was
    // not made, marks the run as failed and skips saving at that scale.
    HWND hwnd = nullptr;
    // Dereferenced by main when it saves the picture, so a maker that returns a handle must also
    // return that window's paint manager.
    CPaintManagerUI* pm = nullptr;
};

// Sample data every window may read: the knowledge base of the window tests, its quick replies,
// and the agent's phrases.
void LoadSampleData() {
    // Fills the process-wide GlobalData that the windows read while they are built. main calls
    // this once, before the first maker and before the sample documents, and clears the replies
    // and phrases again at exit.
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    // Group 7 is the first of the two groups set just below, so the agent's own group is in its
    // list.
    data.loginUser.loginInfo.user.groupId = 7;
    data.canEditPublic = true;
    data.canEditPrivate = true;
    data.canEditGroup = true;
    data.InitDefaultColors();
    // Both groups carry edit:group. MakeExportFaqWnd later appends export:group to each of them.
    data.loginUser.loginInfo.user.groups = {UserGroup{7, "客服一组", false, 0, {"edit:group"}},
                                            UserGroup{8, "客服二组", false, 0, {"edit:group"}}};
    // Must run before the loop below, which looks up replies by id in the tree this builds.
    kbtest::BuildSampleKnowledge(data.faqConf);
    for (const int id : {102, 211, 401}) {
        // FindFaq's result is dereferenced without a check, so ids 102, 211 and 401 have to exist
        // in the sample knowledge base. Each of them gets both the flag and an entry in
        // quickReplies.
        KnowledgeNode* reply = data.faqConf.FindFaq(id);
        reply->QuickAnswer = 1;
        data.faqConf.quickReplies.push_back(reply);
    }
    const char16_t* const phrases[] = {u"亲，在的呢", u"请稍等，马上为您查询", u"好的呢",
                                       u"感谢您的耐心等待，订单已为您加急处理，预计明天发出", u"祝您生活愉快"};
    // The counter is pre-incremented, so the five phrases get ids 1 to 5 and a ShowOrder equal to
    // their id. This keeps the order of the array above.
    int id = 0;
    for (const char16_t* text : phrases) {
        Phrase phrase;
        phrase.Id = ++id;
        phrase.Text = text;
        phrase.ShowOrder = id;
        data.phrases.push_back(phrase);
    }
}

using pictures::MakeDialog;

// MakeDialog yields null when the dialog cannot be made. This maker and the others below turn that
// into an empty Shown.
Shown MakePhraseWnd() {
    auto* window = MakeDialog<CPhraseWnd>(kTitlePhrase, nullptr, ManagerServices{});
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    // FindControl's result is used without a check, so the skin must hold an edit named
    // addphraseedit.
    pm.FindControl<CEditUI>(u"addphraseedit")->SetText(u"您好，请问有什么可以帮您？");
    // Index 1 is the list's second row.
    window->GetPhraseList()->SelectItem(1);
    return {window->GetHWND(), &pm};
}

Shown MakeShortCutWnd() {
    auto* window = MakeDialog<CShortCutWnd>(kTitleShortCut, ManagerServices{});
    if (!window) {
        return {};
    }
    // The private scope and the public one opened down to their replies, the department closed.
    CTreeViewUI* tree = window->GetTree();
    for (int i = 0; i < tree->GetNodeCount(); ++i) {
        CTreeNodeUI* node = tree->GetNodeAt(i);
        // The department scope is recognised by being a top-level node with that text. A category
        // of the same name deeper in the tree is still expanded.
        const bool department = node->GetTreeLevel() == 0 && node->GetItemText() == u"部门分类";
        // Only nodes tagged cate are opened, and the department node is left closed.
        if (node->GetUserData() == u"cate" && !department) {
            node->Expand(true);
        }
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

// Adding a sub-category: the parent row open.
Shown MakeAddFaqCateWnd() {
    // Scope 2 goes in through the fields. After creation only the option, the parent combo and the
    // name are changed.
    auto* window = MakeDialog<CAddFaqCateWnd>(kTitleNewCate, AddFaqCateFields{.scope = 2});
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    // The option is activated as a click would activate it. This puts the window in its
    // sub-category state before the parent and the name are filled in.
    pm.FindControl<COptionUI>(u"sub_cate_option")->Activate();
    // Index 1 is the combo's second entry.
    window->GetParentCombo()->SelectItem(1, false, false);
    pm.FindControl<CEditUI>(u"cate_edit")->SetText(u"退换货流程");
    return {window->GetHWND(), &pm};
}

// These flags and the export:group permission stay on the global data for every window made after
// this one, at both scales. The append runs on each call.
Shown MakeExportFaqWnd() {
    GlobalData& data = GlobalData::GetInstance();
    data.canExportPublic = true;
    data.canExportPrivate = true;
    data.canExportGroup = true;
    for (UserGroup& group : data.loginUser.loginInfo.user.groups) {
        group.permissions.push_back("export:group");
    }
    // The caption is made from the same first value the constructor receives, so the title matches
    // the window.
    auto* window = MakeDialog<CExportFaqWnd>(CExportFaqWnd::CaptionOf(2), 2, 3);
    if (!window) {
        return {};
    }
    window->SetTargetPath(u"/home/agent/文档/部门知识库.kalvendo");
    CPaintManagerUI& pm = window->GetPaintManager();
    // statusInfo is used without a check. Its text puts a finished-export line in the picture.
    auto* status = pm.FindControl<CLabelUI>(u"statusInfo");
    status->SetText(u"导出话术1200，图片35/36，成功");
    return {window->GetHWND(), &pm};
}

Shown MakeUploadFileWnd() {
    // GetImportTitle gets the same first value as the fields, 2, so the caption matches the
    // window.
    auto* window = MakeDialog<CUploadFileWnd>(CUploadFileWnd::GetImportTitle(2), UploadFileFields{2, 3});
    if (!window) {
        return {};
    }
    window->SetFilePath(u"/home/agent/文档/部门知识库.kalvendo");
    CPaintManagerUI& pm = window->GetPaintManager();
    // An import summary in the status label, so the picture shows that row filled.
    pm.FindControl<CLabelUI>(u"statusInfo")->SetText(u"导入结果，1198 成功，0 失败，2 重复");
    return {window->GetHWND(), &pm};
}

Shown MakeUploadFileWndExcel() {
    // Value 1 is used for both the title and the fields. This variant sets only the file path and
    // leaves the status line empty.
    auto* window = MakeDialog<CUploadFileWnd>(CUploadFileWnd::GetImportTitle(1), UploadFileFields{1, 2});
    if (!window) {
        return {};
    }
    window->SetFilePath(u"/home/agent/文档/话术.xlsx");
    return {window->GetHWND(), &window->GetPaintManager()};
}

Shown MakeUploadFileWndTemplate() {
    // Id 31 and the name 售后服务 are those of the template file that MakeTemplateFileWnd builds. In
    // kWindows this entry is made before that one.
    auto* window =
        MakeDialog<CUploadFileWnd>(CUploadFileWnd::GetImportTitle(3), UploadFileFields{3, 2, nullptr, u"售后服务", 31});
    return window ? Shown{window->GetHWND(), &window->GetPaintManager()} : Shown{};
}

Shown MakeUploadModeWnd() {
    auto* window = MakeDialog<CUploadModeWnd>(u"导入话术", nullptr);
    return window ? Shown{window->GetHWND(), &window->GetPaintManager()} : Shown{};
}

// A template of the template cache with the replies its preview brought.
Shown MakeTemplateFileWnd(bool imported) {
    // The cache is emptied first because this maker runs four times, for two entries at two
    // scales. Without Clear, the group would be added again on each run.
    TemplateConf& templates = GlobalData::GetInstance().GetTemplateConf();
    templates.Clear(false);
    // Group 3 owns file 31, whose groupId repeats the group's id. File 31 is the one the window
    // below is opened on.
    auto group = std::make_unique<TemplateGroup>();
    group->id = 3;
    group->name = u"电商零售";
    auto file = std::make_unique<TemplateFile>();
    file->id = 31;
    file->groupId = 3;
    file->name = u"售后服务";
    // replyCount is set on its own. It is not derived from the five replies listed below.
    file->replyCount = 48;
    const std::pair<const char16_t*, const char16_t*> replies[] = {
        {u"怎么申请退货",
         u"您好！商品签收后七天内可申请无理由退货：在订单页点击“申请售后”，选择退货原因并上传照片即可。"},
        {u"退款多久到账", u"退款会在我们收到退回的商品后 1-3 个工作日内原路退回，请留意账户变动。"},
        {u"可以开发票吗",
         u"可以的，亲。下单时在订单备注里写明抬头和税号，或在订单完成后到“我的订单-申请开票”中提交，电子发票会在三个"
         u"工作日内发送到您预留的邮箱，纸质发票随下一批快递寄出。#图1#"},
        {u"商品有质量问题怎么办", u"非常抱歉给您带来不便！请拍下问题部位的照片发给我们，核实后为您免费换新或退款。"},
        {u"运费谁承担", u"质量问题由我们承担来回运费；无理由退货的寄回运费需要您先行垫付。"}};
    // Each pair becomes a TemplateFaq owned by the file, in the order of the array.
    for (const auto& [question, answer] : replies) {
        auto reply = std::make_unique<TemplateFaq>();
        reply->question = question;
        reply->answer = answer;
        file->replies.push_back(std::move(reply));
    }
    // The file is moved into the group only after its replies are filled, and the group goes into
    // the cache last. After each move the local pointer is empty, so these steps cannot be
    // reordered.
    group->files.push_back(std::move(file));
    templates.groups.push_back(std::move(group));
    // 31 opens the file built above. The last argument receives each HttpTask the window hands
    // over and drops it.
    auto* window = MakeDialog<CTemplateFileWnd>(kTitleTemplateFile, TemplateFileFields{31, imported, nullptr},
                                                [](std::unique_ptr<HttpTask>) {});
    if (!window) {
        return {};
    }
    // Called after creation, so the answer list is built from the replies placed in the cache
    // above.
    window->FillAnswerList();
    return {window->GetHWND(), &window->GetPaintManager()};
}

Shown MakeDelMsgWnd() {
    // The category name is long and the text has blank lines, so the picture shows how the message
    // wraps.
    DelMsgFields fields{2,
                        u"确实要删除分类吗？\n\n分类：售后服务与退换货常见问题汇总（含运费说明）..."
                        u"\n\n注意：删除分类时会清空其下的所有子分类和话术！！！",
                        2};
    auto* window = MakeDialog<CDelMsgWnd>(kTitleDelCate, fields);
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CLabelUI>(u"statusInfo")->SetText(u"分类删除失败，请稍候再试");
    return {window->GetHWND(), &pm};
}

Shown MakeColorWnd() {
    // Made without MakeDialog: the window is allocated, created as a tool window with
    // kColorWndStyle and returned without centring.
    auto* window = WindowImplBase::New<CColorWnd>();
    if (!window->Create(nullptr, u"", kColorWndStyle, WS_EX_TOOLWINDOW)) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

// Moving a reply of 退换货 into the department scope: the owner line, the department row open.
Shown MakeSelectCateWnd() {
    // Designated initialisers leave the other fields at their defaults.
    SelectCateFields fields{.mode = 2, .id = 211, .currentParent = 21, .scope = 1};
    auto* window = MakeDialog<CSelectCateWnd>(kTitleMoveFaq, fields);
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    // The option is activated before the category combo is set, in the same order as clicks would
    // come. Item 1 is the combo's second entry.
    pm.FindControl<COptionUI>(u"group_option")->Activate();
    window->GetCategoryCombo()->SelectItem(1);
    return {window->GetHWND(), &pm};
}

Shown MakeSortCateWnd() {
    // The title is kept in the fields and is also passed as the caption, so both come from one
    // string.
    SortCateFields fields{.title = std::u16string(kTitleSortCate), .scope = 1};
    auto* window = MakeDialog<CSortCateWnd>(fields.title, fields);
    if (!window) {
        return {};
    }
    window->GetList()->SelectItem(1);
    return {window->GetHWND(), &window->GetPaintManager()};
}

// --- Documents ---

std::filesystem::path SampleFolder() {
    // Temp folder for the sample documents. main builds the documents there and the add-file
    // makers point at files in it, so both must go through this one function.
    return std::filesystem::temp_directory_path() / "parlavox-gallery-documents";
}

// Turns a dialog pointer into a Shown. A null pointer from a failed MakeDialog becomes the empty
// Shown that main reports.
template <class T> Shown ShowDialog(T* window) {
    if (!window) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

// Three documents, one of them half fetched and one failed.
Shown MakeProgressWnd() {
    // Ids 501 to 503 give three rows, reached below by index 0 to 2.
    auto* window = MakeDialog<CProgressWnd>(std::u16string(kTitleProgress), std::vector<int>{501, 502, 503},
                                            std::u16string(kMsgFaqCloudFileNotDownloaded), nullptr);
    if (window) {
        // Row 0 is full and has its own bar colour, and row 1 stops at 45. Row 2 gets one colour
        // for both bar and background, so it reads as a single colour whatever its value.
        window->GetRow(0)->progressBar->SetValue(100);
        window->GetRow(0)->progressBar->SetForeColor(0xFF53C854);
        window->GetRow(1)->progressBar->SetValue(45);
        window->GetRow(2)->progressBar->SetForeColor(0xFFFA5151);
        window->GetRow(2)->progressBar->SetBkColor(0xFFFA5151);
    }
    return ShowDialog(window);
}

Shown MakeSelectFileWnd() {
    auto* window = MakeDialog<CSelectFileWnd>(std::u16string(kTitleSelectFile), nullptr, 0,
                                              std::shared_ptr<std::vector<std::u16string>>());
    if (window) {
        CTreeViewUI* tree = window->GetTree();
        // Only items whose text equals one of the two names are checked. If neither name is in the
        // tree, the picture shows nothing checked.
        for (int i = 0; i < tree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i));
            if (node->GetItemText() == u"合同模板.docx" || node->GetItemText() == u"【云】开箱视频.mp4") {
                node->SetCheck(true, false);
            }
        }
    }
    return ShowDialog(window);
}

// Two files chosen, the second one uploading.
Shown MakeAddCloudFileWnd() {
    auto* window = MakeDialog<CAddCloudFileWnd>(std::u16string(kTitleAddCloudFile), 40, nullptr);
    if (window) {
        const std::filesystem::path folder = SampleFolder();
        // u8path reads each name as UTF-8, so the Chinese names reach the path intact. FromFsPath
        // turns the path into the window's UTF-16 text.
        window->AddFiles({FromFsPath(folder / std::filesystem::u8path("新人培训.pptx")),
                          FromFsPath(folder / std::filesystem::u8path("采购合同 2024.docx"))});
        // Row 1 is the second file added. Its path label gives way to a progress bar at 62.
        CLocalFileListItemProgressUI* row = window->GetRow(1);
        row->pathLabel->SetVisible(false);
        row->progressBar->SetVisible(true);
        row->progressBar->SetValue(62);
    }
    return ShowDialog(window);
}

Shown MakeAddCloudFileCateWnd() {
    return ShowDialog(MakeDialog<CAddCloudFileCateWnd>(u"添加云文档分类", true, 0, std::u16string(), nullptr));
}

Shown MakeModFileWnd() {
    // Indexed without checks: the sample documents that main builds before the loop must have a
    // second root whose first sub-category holds at least one document.
    const DocumentInfo* document = GlobalData::GetInstance().documentConf.Roots[1]->SubCates[0]->Documents[0].get();
    ModFileFields fields;
    fields.categoryId = 1;
    fields.title = document->FileName;
    fields.path = document->FilePath;
    return ShowDialog(MakeDialog<CModFileWnd>(std::u16string(kTitleModFile), fields));
}

Shown MakeAddLocalFileCateWnd() {
    LocalCateFields fields;
    fields.currentParent = 1;
    return ShowDialog(MakeDialog<CAddLocalFileCateWnd>(u"添加本地文档分类", fields));
}

Shown MakeAddLocalFileWnd() {
    auto* window = MakeDialog<CAddLocalFileWnd>(std::u16string(kTitleAddLocalFile), 2,
                                                std::make_shared<std::vector<DocumentInfo>>());
    if (window) {
        const std::filesystem::path folder = SampleFolder();
        window->AddFiles({FromFsPath(folder / std::filesystem::u8path("售后话术汇总.txt")),
                          FromFsPath(folder / std::filesystem::u8path("资料包.zip"))});
    }
    return ShowDialog(window);
}

Shown MakeSortCloudCateWnd() {
    // Same window as MakeSortCateWnd, but chosen by kind = 2 instead of scope.
    SortCateFields fields{.title = std::u16string(kTitleSortCloudCate), .kind = 2};
    return ShowDialog(MakeDialog<CSortCateWnd>(fields.title, fields));
}

// A reply's hotkey Ctrl+F2 with the on-screen keyboard open.
Shown MakeFaqHotKeyWnd() {
    // 101 is a reply id of the sample knowledge base. The hotkey is given in the window's own text
    // form.
    auto* window = WindowImplBase::New<CFaqHotKeyWnd>(nullptr, 101, u"Ctrl_113", EditorServices{});
    // Created directly with the dialog style instead of through MakeDialog, then centred.
    if (!window->Create(nullptr, kTitleHotKey, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CButtonUI>(u"keyboard_btn")->Activate();
    return {window->GetHWND(), &pm};
}

// The default global search hotkey, refused input said in the status line.
Shown MakeAiHotKeyWnd() {
    // Starts from the default global search hotkey constant, so the picture shows whatever the
    // build defines.
    auto* window = WindowImplBase::New<CAiHotKeyWnd>(nullptr, std::u16string(kDefaultGlobalSearchHotkey));
    if (!window->Create(nullptr, kTitleHotKey, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CLabelUI>(u"status_label")->SetText(u"该热键已经被占用，请选择其它按键");
    return {window->GetHWND(), &pm};
}

// The second of three pictures: a wide one drawn here, fitted into the box.
Shown MakeViewImageWnd() {
    // The picture goes to a fixed temp file, which is overwritten on each call.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "parlavox-gallery-picture.png";
    Image picture;
    picture.Create(400, 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Each pixel packs 0xFF in the top byte, a byte at bit 16 that grows with x, a byte at
            // bit 8 that grows with y, and 0xC0 at the bottom. At x = 200, y = 120 both middle
            // bytes are 127 (200 * 255 / 400 and 120 * 255 / 240). Integer division keeps them
            // below 255: x = 399 gives 254.
            picture.SetPixel(x, y,
                             0xFF000000u | static_cast<uint32_t>(x * 255 / 400) << 16 |
                                 static_cast<uint32_t>(y * 255 / 240) << 8 | 0xC0u);
        }
    }
    // Saved before SetImages, so the path the window receives already names a file.
    picture.Save(file, ImageFormat::Png);
    const std::u16string path = FromFsPath(file);
    auto* window = WindowImplBase::New<CViewImageWnd>();
    // The same file is given three times with index 1, so the second of three is shown. SetImages
    // is called before Create.
    window->SetImages({path, path, path}, 1);
    if (!window->Create(nullptr, kTitleViewImage, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    return {window->GetHWND(), &window->GetPaintManager()};
}

// A round picture with its keyword, after the service refused a change.
Shown MakeModEmoticonWnd() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "parlavox-gallery-emoticon.png";
    Image picture;
    // 96 by 96, filled with 0xFFFFFFFF first so that pixels outside the ring keep that value.
    picture.Create(96, 96, 0xFFFFFFFF);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Squared distance from the centre (48, 48). Only pixels strictly between radius 18
            // and radius 40 are set. For example, (48, 20) gives 784, which is inside the ring,
            // while the centre gives 0 and keeps the fill.
            const int d = (x - 48) * (x - 48) + (y - 48) * (y - 48);
            if (d < 40 * 40 && d > 18 * 18) {
                picture.SetPixel(x, y, 0xFF3A84FF);
            }
        }
    }
    picture.Save(file, ImageFormat::Png);
    auto* window = MakeDialog<CModEmoticonWnd>(
        kTitleModEmoticon, ModEmoticonFields{7, u"感谢您的耐心等待", FromFsPath(file), u"emoticon/a.png", nullptr});
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CLabelUI>(u"statusInfo")->SetText(u"表情图修改失败，请稍候再试");
    return {window->GetHWND(), &pm};
}

// Two replies with hotkeys.
Shown MakeFaqHotkeyListWnd() {
    // The hotkey manager is a singleton. It is reset before loading so that only these two reply
    // hotkeys exist. It is reset again right after the window is made so the hotkeys do not reach
    // later makers, which means the window must read them while it is built.
    HotkeyManager::GetInstance().ResetForTest();
    // Reply ids 101 and 211 exist in the sample knowledge base. One hotkey has a modifier and one
    // does not.
    HotkeyManager::GetInstance().LoadReplyHotkeys({{1, 101, u"Ctrl_49"}, {2, 211, u"116"}});
    auto* window = MakeDialog<CFaqHotkeyListWnd>(kTitleFaqHotkeyList, nullptr);
    HotkeyManager::GetInstance().ResetForTest();
    if (!window) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

// Adapts an aipictures maker into a table entry. The maker is copied into the returned function
// and called once per scale.
template <class F> std::function<Shown()> AiPicture(F make) {
    return [make] {
        const aipictures::Made made = make();
        return Shown{made.hwnd, made.pm};
    };
}

// Also takes the results of the setting, emoticon and upgrade picture makers in kWindows,
// unpacking their pair of handle and paint manager.
Shown FromShell(const shellpictures::Made& made) {
    return {made.first, made.second};
}

// name is both the filter matched against the command line and the start of the picture file
// names. make is called once for each scale.
struct GalleryWindow {
    const char* name;
    std::function<Shown()> make;
};

// One line a window (kept so by hand).
// clang-format off
template <gallery::ShownWindow (*make)()> Shown MakeSearchWindow() {
    // The same adaptation for the search-window makers, chosen at compile time by the template
    // argument.
    const gallery::ShownWindow shown = make();
    return {shown.first, shown.second};
}

// Entries run in this order. Some makers change global state that later makers read, such as the
// export permissions, so moving an entry can change another window's picture.
const GalleryWindow kWindows[] = {
    {"AddCloudFileCateWnd", &MakeAddCloudFileCateWnd},
    {"AddCloudFileWnd", &MakeAddCloudFileWnd},
    {"AddFaqCateWnd", &MakeAddFaqCateWnd},
    {"AiChatWnd-step1", AiPicture([] { return aipictures::MakeAiChatWnd(0); })},
    {"AiChatWnd-step2", AiPicture([] { return aipictures::MakeAiChatWnd(1); })},
    {"AiChatWnd-step3", AiPicture([] { return aipictures::MakeAiChatWnd(2); })},
    {"AiChatInputWnd", AiPicture(&aipictures::MakeAiChatInputWnd)},
    {"AiChatProcessWnd-running", AiPicture([] { return aipictures::MakeAiChatProcessWnd(false); })},
    {"AiChatProcessWnd-done", AiPicture([] { return aipictures::MakeAiChatProcessWnd(true); })},
    {"AiChatImportWnd", AiPicture([] { return aipictures::MakeAiChatImportWnd(false); })},
    {"AiChatImportWnd-done", AiPicture([] { return aipictures::MakeAiChatImportWnd(true); })},
    {"AddLocalFileCateWnd", &MakeAddLocalFileCateWnd},
    {"AddLocalFileWnd", &MakeAddLocalFileWnd},
    {"AiHotKeyWnd", &MakeAiHotKeyWnd},
    {"CaptchaWnd", [] { return FromShell(shellpictures::CaptchaWnd()); }},
    {"ColorWnd", &MakeColorWnd},
    {"DelMsgWnd", &MakeDelMsgWnd},
    {"AddFaqItemWnd", [] { const auto m = replypictures::MakeAddFaqItemWnd(); return Shown{m.hwnd, m.pm}; }},
    {"AddFaqItemWnd-attachments", [] { const auto m = replypictures::MakeAddFaqItemWndWithAttachments(); return Shown{m.hwnd, m.pm}; }},
    {"AddFaqImageWnd", [] { const auto m = replypictures::MakeAddFaqImageWnd(); return Shown{m.hwnd, m.pm}; }},
    {"AddFaqFileWnd", [] { const auto m = replypictures::MakeAddFaqFileWnd(0); return Shown{m.hwnd, m.pm}; }},
    {"AddFaqFileWnd-audio", [] { const auto m = replypictures::MakeAddFaqFileWnd(2); return Shown{m.hwnd, m.pm}; }},
    {"SelectEmoticonWnd", [] { const auto m = replypictures::MakeSelectEmoticonWnd(); return Shown{m.hwnd, m.pm}; }},
    {"EmojiWnd", [] { const auto m = replypictures::MakeEmojiWnd(); return Shown{m.hwnd, m.pm}; }},
    {"ExportFaqWnd", &MakeExportFaqWnd},
    {"UploadFileWnd", &MakeUploadFileWnd},
    {"UploadFileWnd-excel", &MakeUploadFileWndExcel},
    {"UploadFileWnd-template", &MakeUploadFileWndTemplate},
    {"UploadModeWnd", &MakeUploadModeWnd},
    {"TemplateFileWnd", [] { return MakeTemplateFileWnd(false); }},
    {"TemplateFileWnd-imported", [] { return MakeTemplateFileWnd(true); }},
    {"FaqHotKeyWnd", &MakeFaqHotKeyWnd},
    {"FaqHotkeyListWnd", &MakeFaqHotkeyListWnd},
    {"GlobalSearchWnd", &MakeSearchWindow<gallery::MakeGlobalSearchLocal>},
    {"GlobalSearchWnd-ai", &MakeSearchWindow<gallery::MakeGlobalSearchAi>},
    {"GuideWnd-page1", [] { return FromShell(shellpictures::GuideWnd(1)); }},
    {"GuideWnd-page14", [] { return FromShell(shellpictures::GuideWnd(14)); }},
    {"GuideWnd-page5", [] { return FromShell(shellpictures::GuideWnd(5)); }},
    {"SettingWnd-page0", [] { return FromShell(settingpictures::SettingWnd(0)); }},
    {"SettingWnd-page1", [] { return FromShell(settingpictures::SettingWnd(1)); }},
    {"SettingWnd-page2", [] { return FromShell(settingpictures::SettingWnd(2)); }},
    {"SettingWnd-page3", [] { return FromShell(settingpictures::SettingWnd(3)); }},
    {"SettingWnd-page4", [] { return FromShell(settingpictures::SettingWnd(4)); }},
    {"SettingWnd-page5", [] { return FromShell(settingpictures::SettingWnd(5)); }},
    {"SettingWnd-page6", [] { return FromShell(settingpictures::SettingWnd(6)); }},
    {"SettingWnd-page7", [] { return FromShell(settingpictures::SettingWnd(7)); }},
    {"SettingWnd-page8", [] { return FromShell(settingpictures::SettingWnd(8)); }},
    {"TagOrderWnd", [] { return FromShell(settingpictures::TagOrderWnd()); }},
    {"MiniChatWnd", &MakeSearchWindow<gallery::MakeMiniChatWnd>},
    {"ModEmoticonWnd", &MakeModEmoticonWnd},
    {"AddEmoticonGroupWnd", [] { return FromShell(emoticonpictures::AddEmoticonGroupWnd(true)); }},
    {"AddEmoticonGroupWnd-rename", [] { return FromShell(emoticonpictures::AddEmoticonGroupWnd(false)); }},
    {"AddEmoticonWnd", [] { return FromShell(emoticonpictures::AddEmoticonWnd()); }},
    {"SelectEmoticonGroupWnd-emoticon", [] { return FromShell(emoticonpictures::SelectEmoticonGroupWnd(5)); }},
    {"SelectEmoticonGroupWnd-group", [] { return FromShell(emoticonpictures::SelectEmoticonGroupWnd(8)); }},
    {"ModFileWnd", &MakeModFileWnd},
    {"PhraseWnd", &MakePhraseWnd},
    {"ProgressWnd", &MakeProgressWnd},
    {"RegWnd-guide", [] { return FromShell(shellpictures::RegWndGuide()); }},
    {"RegWnd-step1", [] { return FromShell(shellpictures::RegWndStep1()); }},
    {"RegWnd-step2", [] { return FromShell(shellpictures::RegWndStep2()); }},
    {"SelectCateWnd", &MakeSelectCateWnd},
    {"SearchListWnd-faq", &MakeSearchWindow<gallery::MakeSearchListReplies>},
    {"SearchListWnd-file", &MakeSearchWindow<gallery::MakeSearchListFiles>},
    {"SearchListWnd-emoticon", &MakeSearchWindow<gallery::MakeSearchListEmoticons>},
    {"SelectFileWnd", &MakeSelectFileWnd},
    {"ShortCutWnd", &MakeShortCutWnd},
    {"SortCateWnd", &MakeSortCateWnd},
    {"SortCloudCateWnd", &MakeSortCloudCateWnd},
    {"UpgradeWnd", [] { return FromShell(upgradepictures::UpgradeWnd(false)); }},
    {"UpgradeWnd-forced", [] { return FromShell(upgradepictures::UpgradeWnd(true)); }},
    {"ViewImageWnd", &MakeViewImageWnd},
};
// clang-format on

bool Wanted(const char* name, const std::vector<std::string>& only) {
    // An empty list means every window. Otherwise the name must equal one argument exactly. The
    // two Qt dialogs below go through the same filter.
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

// Qt's own dialogs as the program opens them (their texts come from Qt's translations), drawn at
// both scales and then dismissed.
bool SaveQtDialog(const std::filesystem::path& folder, const std::string& name, const std::function<void()>& open) {
    // The timer's handler captures ok by reference. ok can only turn true if that handler runs
    // before open() returns, which happens while open() keeps the dialog in its own modal event
    // loop.
    bool ok = false;
    // Parented to the application. Every 200 ms it looks for the dialog that open() shows.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // Null when no modal widget is up yet or when it is not a QDialog. The handler then waits
        // for the next tick.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped and scheduled for deletion on the first hit, so each dialog is drawn once.
        timer->stop();
        timer->deleteLater();
        ok = true;
        for (const int scale : {100, 150}) {
            const qreal ratio = scale / 100.0;
            // The pixmap gets the scaled pixel size plus the matching device pixel ratio, so
            // render draws the dialog's logical layout at that scale. A 400 by 200 dialog gives
            // 600 by 300 pixels at 150.
            QPixmap picture(dialog->size() * ratio);
            picture.setDevicePixelRatio(ratio);
            dialog->render(&picture);
            const std::filesystem::path file = folder / (name + "-" + std::to_string(scale) + ".png");
            const bool saved = picture.save(QString::fromStdString(file.string()), "PNG");
            std::printf("%s %s\n", saved ? "wrote" : "could not write", file.string().c_str());
            // ok stays true only if both files were saved.
            ok = ok && saved;
        }
        // Rejecting closes the dialog and ends its modal loop, which lets open() return.
        dialog->reject();
    });
    timer->start(200);
    open();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Called before anything else, ahead of the harness below that brings up the UI.
    pictures::UseOffscreenQt();
    // The build sets the default folder, and the first argument may replace it.
    std::filesystem::path folder = PARLAVOX_GALLERY_DIR;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        // Only the first argument can be the folder, and only if it contains a slash or names an
        // existing directory. With gallery out PhraseWnd and no folder named out, out is taken as
        // a window name.
        if (i == 1 && (std::strchr(argv[i], '/') || std::filesystem::is_directory(argv[i]))) {
            folder = argv[i];
        } else {
            only.emplace_back(argv[i]);
        }
    }
    std::filesystem::create_directories(folder);
    // Lives until main returns, so every window below is made while it exists.
    UiTestHarness ui;
    // The empty u"" prefix joins the archive macro's literal into a UTF-16 one. If the skin cannot
    // be opened, the run stops with 1.
    if (!pictures::OpenSkin(u"" PARLAVOX_SKIN_ARCHIVE)) {
        return 1;
    }
    ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
    // Sample data first, then the documents, both before any maker reads them.
    LoadSampleData();
    pictures::BuildSampleDocuments(GlobalData::GetInstance().documentConf, SampleFolder());
    bool ok = true;
    for (const GalleryWindow& entry : kWindows) {
        if (!Wanted(entry.name, only)) {
            continue;
        }
        for (const int scale : {100, 150}) {
            // The scale is set before make, so each scale gets a freshly made window.
            pictures::UseScale(scale);
            const Shown shown = entry.make();
            if (!shown.hwnd) {
                std::fprintf(stderr, "%s was not made\n", entry.name);
                ok = false;
                continue;
            }
            const std::string name = std::string(entry.name) + "-" + std::to_string(scale);
            // Save is on the left of &&, so it still runs after an earlier failure.
            ok = pictures::Save(shown.hwnd, *shown.pm, folder, name) && ok;
            DestroyWindow(shown.hwnd);
            // Messages posted while the window was being destroyed are handled before the next
            // maker runs.
            DeliverPostedMessages();
        }
    }
    // The scripted services are taken out so that the real Qt message box and file dialog open.
    // They are put back below, before the cleanup.
    std::unique_ptr<MessageBoxService> scriptedBoxes = SetMessageBoxService(nullptr);
    std::unique_ptr<FileDialogService> scriptedDialogs = SetFileDialogService(nullptr);
    if (Wanted("QtMessageBox", only)) {
        ok = SaveQtDialog(folder, "QtMessageBox",
                          [] {
                              MessageBox(nullptr, u"您确定要退出，更换其他帐号登录吗？", u"Verbika客服聊天助手",
                                         MB_YESNO | MB_ICONWARNING);
                          }) &&
             ok;
    }
    if (Wanted("QtFileDialog", only)) {
        ok = SaveQtDialog(folder, "QtFileDialog",
                          [] {
                              FileDialogRequest request;
                              request.title = u"选择要导入的文件";
                              request.filters =
                                  ParseFileDialogFilter(std::u16string(u"话术文件\0*.kalvendo;*.zip\0\0", 23));
                              RunFileDialog(request);
                          }) &&
             ok;
    }
    SetMessageBoxService(std::move(scriptedBoxes));
    SetFileDialogService(std::move(scriptedDialogs));
    // Cleanup of the shared state: the search windows, then the knowledge base and phrases, then
    // the skin archive.
    gallery::ReleaseSearchWindows();
    GlobalData& data = GlobalData::GetInstance();
    data.faqConf.Clear();
    data.phrases.clear();
    CPaintManagerUI::ClearResourceZip();
    // Exits with 1 if any window or dialog could not be made or saved.
    return ok ? 0 : 1;
}
