#include "tests/gallery/ReplyEditorPictures.h"

#include "data/ConfigManager.h"
#include "editors/AddFaqItemWnd.h"
#include "editors/AddFaqSourceWnds.h"
#include "editors/EditorMessages.h"
#include "editors/EmojiWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "media/dialogs/SelectEmoticonWnd.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/image/Image.h"
#include "platform/win/Window.h"

#include <filesystem>
#include <fstream>

namespace replypictures {

namespace {

// The program's emoji table, from the table the build places beside the program.
void LoadSampleEmoji() {
    GlobalData& data = GlobalData::GetInstance();
    if (data.emojis.empty()) {
        ConfigManager::GetInstance().LoadSupportEmojiConfig(
            ReadFileToString(u"" PARLAVOX_SOURCE_DIR "/app/resources/supportemoji.json"));
    }
}

// A picture of its own for each call: a gradient with a colour of the call's.
std::u16string SamplePicture(const char* name, uint32_t tint, int width, int height) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    Image picture;
    picture.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.SetPixel(x, y, 0xFF000000u | tint | static_cast<uint32_t>(x * 255 / width) << 8 |
                                       static_cast<uint32_t>(y * 255 / height));
        }
    }
    picture.Save(file, ImageFormat::Png);
    return FromFsPath(file);
}

} // namespace

// A new reply of 退换货 with text, two pictures and emoji, the second colour chosen.
Made MakeAddFaqItemWnd() {
    LoadSampleEmoji();
    AddFaqItemFields fields;
    fields.addMode = true;
    fields.categoryId = 21;
    fields.scope = 1;
    auto* window = WindowImplBase::New<CAddFaqItemWnd>(fields, EditorServices{});
    if (!window->Create(nullptr, kTitleNewFaq, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CEditUI>(u"faqquestionedit")->SetText(u"退货运费谁承担");
    CRichEditUI* answer = window->GetAnswerBox();
    answer->InsertText(u"亲，七天无理由退货的运费由买家承担，质量问题由我们承担");
    ::SendMessage(window->GetHWND(), WM_CLICK_EMOJI, 2, 0);
    answer->InsertText(u"\n退货地址请看下图：\n");
    window->InsertPastedImages({SamplePicture("parlavox-gallery-reply-1.png", 0xC00000u, 320, 200),
                                SamplePicture("parlavox-gallery-reply-2.png", 0x3000C0u, 200, 260)});
    answer->InsertText(u"\n#分段#感谢您的支持");
    ::SendMessage(window->GetHWND(), WM_CLICK_EMOJI, 11, 0);
    pm.FindControl<CButtonUI>(u"color2")->Activate();
    return {window->GetHWND(), &pm};
}

// The emoji popup with three emoji used last.
Made MakeEmojiWnd() {
    LoadSampleEmoji();
    ConfigManager::GetInstance().GetSystemSetting().usedemoji = u"8,1,11";
    auto* window = WindowImplBase::New<CEmojiWnd>();
    if (!window->Create(nullptr, kTitleEmoji, kEmojiWndStyle, WS_EX_TOOLWINDOW)) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made MakeAddFaqItemWndWithAttachments() {
    const Made made = MakeAddFaqItemWnd();
    auto* window = static_cast<CAddFaqItemWnd*>(WindowImplBase::FromHandle(made.hwnd));
    if (!window) {
        return {};
    }
    std::vector<std::u16string> files;
    // A cloud document of the sample cache first, then files of this computer.
    for (const DocumentInfo* document : GlobalData::GetInstance().documentConf.GetDocumentsInOrder()) {
        if (document->IsCloud) {
            files.push_back(document->AbsolutePath);
            break;
        }
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "parlavox-gallery-attachments";
    std::filesystem::create_directories(folder);
    for (const char* name : {"退换货流程说明（2024版）.docx", "运费标准.xlsx", "客服培训录音.mp3"}) {
        const std::filesystem::path file = folder / std::filesystem::u8path(name);
        std::ofstream(file) << "sample";
        files.push_back(FromFsPath(file));
    }
    window->AddFiles(files);
    return made;
}

Made MakeAddFaqImageWnd() {
    auto* window = WindowImplBase::New<CAddFaqImageWnd>(nullptr);
    if (!window->Create(nullptr, u"插入图片", UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made MakeAddFaqFileWnd(int kind) {
    ConfigManager::GetInstance().GetSystemSetting().addaslocalfile = true;
    auto* window = WindowImplBase::New<CAddFaqFileWnd>(nullptr, kind);
    const bool made = window->Create(nullptr, u"插入文档", UI_WNDSTYLE_DIALOG, 0) != nullptr;
    ConfigManager::GetInstance().GetSystemSetting().addaslocalfile = false;
    if (!made) {
        return {};
    }
    window->CenterWindow();
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made MakeSelectEmoticonWnd() {
    EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
    if (cache.publicGroups.empty()) {
        const char16_t* const groups[] = {u"常用表情", u"节日问候", u"售后安抚（物流、退换货、催单）"};
        for (int g = 0; g < 3; ++g) {
            auto group = std::make_unique<EmoticonGroup>();
            group->Id = 900 + g;
            group->Type = 1;
            group->Name = groups[g];
            EmoticonGroup* raw = group.get();
            cache.AddGroup(group);
            for (int i = 0; g == 0 && i < 14; ++i) {
                auto emoticon = std::make_unique<Emoticon>();
                emoticon->Id = 9000 + i;
                emoticon->Title = u"表情" + Utf8ToUtf16(std::to_string(i + 1));
                emoticon->Path = u"emoticon/gallery-" + Utf8ToUtf16(std::to_string(i)) + u".png";
                // The last two are not downloaded yet.
                if (i < 12) {
                    const std::string name = "parlavox-gallery-emoticon-" + std::to_string(i) + ".png";
                    emoticon->LocalFile = SamplePicture(name.c_str(), static_cast<uint32_t>((i * 0x1F3D5B) & 0xFFFFFF),
                                                        60 + i * 4, 60);
                }
                const int id = emoticon->Id;
                cache.emoticonMap[id] = cache.AttachEmoticon(*raw, std::move(emoticon));
            }
        }
    }
    auto* window = WindowImplBase::New<CSelectEmoticonWnd>(nullptr);
    if (!window->Create(nullptr, u"选择表情图", UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    if (CTreeViewUI* tree = window->GetTree(); tree && tree->GetCount() > 0) {
        static_cast<CTreeNodeUI*>(tree->GetItemAt(0))->Select(true);
    }
    window->ShowGroup(900);
    for (const int id : {9002, 9000, 9005}) {
        window->OnTileChecked(id, true);
    }
    // The tiles show what the bar holds.
    window->ShowGroup(900);
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace replypictures
