/*
 * Builds the three emoticon dialogs for the gallery in fixed sample states. Each maker first seeds
 * the shared emoticon configuration with sample groups. It then creates its dialog through
 * MakeDialog, without a modal run, and types text, adds files or picks options as an agent would.
 * It returns the handle with its paint manager. The seeding guards itself on group 61, so the
 * makers may run in any order and more than once; sample pictures are written into the temporary
 * folder.
 */
#include "tests/gallery/EmoticonDialogPictures.h"

#include "data/EmoticonConf.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "media/dialogs/AddEmoticonGroupWnd.h"
#include "media/dialogs/AddEmoticonWnd.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "media/dialogs/SelectEmoticonGroupWnd.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/image/Image.h"
#include "tests/gallery/WindowPictures.h"

#include <filesystem>

namespace emoticonpictures {

namespace {

using pictures::MakeDialog;

// Emoticon groups of the three scopes the agent edits, once.
void EnsureSampleGroups() {
    GlobalData& data = GlobalData::GetInstance();
    EmoticonConf& conf = data.GetEmoticonConf();
    // The login user's group id is set on every call, before the early return, so it is 7 even
    // when the groups already exist; 7 is also the department of groups 81 and 82 and the
    // departmentId the makers use.
    data.loginUser.emoticonGroup.id = 7;
    // Group 61 stands for the whole table: if it is there, an earlier call added all seven, and
    // adding them again would duplicate them.
    if (conf.FindGroup(61)) {
        return;
    }
    // Type is the scope, 1, 2 or 3; only the type-3 entries carry a non-zero department, two with
    // 7 and one with 8.
    const struct {
        int id, type, department;
        const char16_t* name;
    } groups[] = {
        {61, 1, 0, u"店铺通用"},  {62, 1, 0, u"活动促销"},   {71, 2, 0, u"常用表情"},
        {72, 2, 0, u"节日祝福"},  {81, 3, 7, u"售后安抚"},   {82, 3, 7, u"催付提醒（双十一大促期间专用）"},
        {83, 3, 8, u"二组专用"},
    };
    for (const auto& g : groups) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = g.id;
        group->Type = g.type;
        group->GroupId = g.department;
        group->Name = g.name;
        // AddGroup takes the unique_ptr by reference, and group is not used after the call.
        conf.AddGroup(group);
    }
}

// A small round picture in the temporary folder.
std::u16string SamplePicture(const std::string& name, ARGB colour) {
    // The same name gives the same file, so repeated calls overwrite it.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    Image picture;
    picture.Create(64, 64, 0xFFFFFFFF);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Only points strictly inside radius 26 around (32, 32) take the colour; the rest keep
            // the opaque white fill, e.g. (32, 6) lies at distance exactly 26 and stays white.
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 26 * 26) {
                picture.SetPixel(x, y, colour);
            }
        }
    }
    picture.Save(file, ImageFormat::Png);
    return FromFsPath(file);
}

// A null pointer, from a failed Create, gives the empty result whose null handle tells the caller
// nothing was made.
template <class T> Made Shown(T* window) {
    if (!window) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace

Made AddEmoticonGroupWnd(bool addMode) {
    EnsureSampleGroups();
    AddEmoticonGroupFields fields;
    fields.addMode = addMode;
    // Editing opens group 72 of scope 2 under its seeded name; adding starts from id 0, an empty
    // name and scope 3, whose groups carry department 7.
    fields.groupId = addMode ? 0 : 72;
    fields.nameAtOpen = addMode ? u"" : u"节日祝福";
    fields.scope = addMode ? 3 : 2;
    fields.departmentId = 7;
    auto* window = MakeDialog<CAddEmoticonGroupWnd>(addMode ? kTitleNewCate : kTitleModCate, fields);
    // Only the add mode gets a typed name; FindControl's result is used unchecked, so the layout
    // must have that edit.
    if (window && addMode) {
        window->GetPaintManager().FindControl<CEditUI>(u"faqcateedit")->SetText(u"物流查询");
    }
    return Shown(window);
}

// Two pictures chosen, the first with its file name as keyword, the second renamed, while the
// first is being uploaded.
Made AddEmoticonWnd() {
    EnsureSampleGroups();
    // 2 and 71 equal the type and id of a seeded scope-2 group, which is why the seeding comes
    // first.
    auto* window = MakeDialog<CAddEmoticonWnd>(kTitleAddEmoticon, AddEmoticonFields{2, 71, 0, nullptr});
    if (!window) {
        return {};
    }
    // Both pictures are written to disk before AddFiles is given their paths.
    window->AddFiles({SamplePicture("parlavox-gallery-微笑.png", 0xFFF5B82E),
                      SamplePicture("parlavox-gallery-thanks.png", 0xFF3A84FF)});
    if (auto* row = window->GetRow(1)) {
        row->titleEdit->SetText(u"谢谢亲");
    }
    // The status text is set by hand to show an upload half done.
    if (auto* status = window->GetPaintManager().FindControl<CLabelUI>(u"statusInfo")) {
        status->SetText(u"图片上传进度 1/2");
    }
    return Shown(window);
}

// Mode 5 (copy an emoticon) with the department row open and a group chosen; mode 8 (move a
// group) from the private scope, which the rights leave out.
Made SelectEmoticonGroupWnd(int mode) {
    EnsureSampleGroups();
    // Modes 5 and 6 act on an emoticon: the second and third fields then take 901 and 71,
    // otherwise 72 and 0; 71 and 72 are seeded groups.
    const bool emoticon = mode == 5 || mode == 6;
    SelectEmoticonGroupFields fields{mode, emoticon ? 901 : 72, emoticon ? 71 : 0, 0, 2, nullptr};
    auto* window = MakeDialog<CSelectEmoticonGroupWnd>(CSelectEmoticonGroupWnd::CaptionOf(mode), fields);
    if (!window) {
        return {};
    }
    if (emoticon) {
        // The option is activated before the combo is used; SelectItem(2) picks the combo's third
        // entry.
        window->GetPaintManager().FindControl<COptionUI>(u"group_option")->Activate();
        window->GetCategoryCombo()->SelectItem(2);
    }
    return Shown(window);
}

} // namespace emoticonpictures
