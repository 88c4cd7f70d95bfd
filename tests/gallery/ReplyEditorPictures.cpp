/*
 * Creates the reply editor and the emoji popup for the gallery with sample content. Both makers
 * first load the emoji table into the global data once. They then create their window without a
 * modal run and fill it through the calls and messages that the user's own actions would produce.
 * The editor's pictures are gradient PNGs written to the temporary folder.
 */
#include "tests/gallery/ReplyEditorPictures.h"

#include "data/ConfigManager.h"
#include "editors/AddFaqItemWnd.h"
#include "editors/EditorMessages.h"
#include "editors/EmojiWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/image/Image.h"
#include "platform/win/Window.h"

#include <filesystem>

namespace replypictures {

namespace {

// The program's emoji table, from the table the build places beside the program.
void LoadSampleEmoji() {
    GlobalData& data = GlobalData::GetInstance();
    // The table loads only while it is empty, so repeated makers do not load it twice; the file
    // path is fixed at build time through PARLAVOX_SOURCE_DIR.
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
            // 0xFF000000 makes every pixel opaque; green is x * 255 / width, e.g. 160 * 255 / 320
            // = 127, and the low byte is y * 255 / height ORed with the tint's blue.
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
    // Only a failed Create ends the maker early; the result of New is used unchecked.
    auto* window = WindowImplBase::New<CAddFaqItemWnd>(fields, EditorServices{});
    if (!window->Create(nullptr, kTitleNewFaq, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<CEditUI>(u"faqquestionedit")->SetText(u"退货运费谁承担");
    CRichEditUI* answer = window->GetAnswerBox();
    // Text and emoji go in caret order: the WM_CLICK_EMOJI message with 2 that follows inserts
    // that emoji where this text ends.
    answer->InsertText(u"亲，七天无理由退货的运费由买家承担，质量问题由我们承担");
    ::SendMessage(window->GetHWND(), WM_CLICK_EMOJI, 2, 0);
    answer->InsertText(u"\n退货地址请看下图：\n");
    window->InsertPastedImages({SamplePicture("parlavox-gallery-reply-1.png", 0xC00000u, 320, 200),
                                SamplePicture("parlavox-gallery-reply-2.png", 0x3000C0u, 200, 260)});
    answer->InsertText(u"\n#分段#感谢您的支持");
    ::SendMessage(window->GetHWND(), WM_CLICK_EMOJI, 11, 0);
    // The colour button is activated last, after all content is in the answer.
    pm.FindControl<CButtonUI>(u"color2")->Activate();
    return {window->GetHWND(), &pm};
}

// The emoji popup with three emoji used last.
Made MakeEmojiWnd() {
    LoadSampleEmoji();
    // Recently used emoji are kept as a comma-separated id string, set before Create so the popup
    // is built with these three.
    ConfigManager::GetInstance().GetSystemSetting().usedemoji = u"8,1,11";
    auto* window = WindowImplBase::New<CEmojiWnd>();
    // The popup uses its own style as a tool window and is not centred, unlike the editor.
    if (!window->Create(nullptr, kTitleEmoji, kEmojiWndStyle, WS_EX_TOOLWINDOW)) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace replypictures
