// The title colours the windows offer (import, template, AI generator, reply editor), read from
// the open windows' tiles and drawn by the reply row: each is a colour the row reads, and each
// badge carries white text an agent can read.

#include "EditorTestSupport.h"

#include "bulk/dialogs/AiChatWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "editors/AddFaqItemWnd.h"
#include "kbwindow/FaqListItemUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"

#include <cmath>

namespace {

using namespace editortest;

// WCAG 2 relative luminance and contrast of two opaque colours.
double Luminance(ARGB color) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = static_cast<double>((color >> (16 - 8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}
double Contrast(ARGB a, ARGB b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsSixHexDigits(std::u16string_view value) {
    return value.size() == 6 && std::all_of(value.begin(), value.end(), [](char16_t c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
           });
}

struct Tile {
    std::string window;
    std::u16string value;
    std::u16string name;
    ARGB shown;
};

class TitleColoursTest : public EditorTest {
protected:
    template <class T, class... Args> CPaintManagerUI& OpenWindow(std::u16string_view title, Args&&... args) {
        auto* window = WindowImplBase::New<T>(std::forward<Args>(args)...);
        m_windows.push_back(window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0));
        Ui().PumpUntilIdle();
        return window->GetPaintManager();
    }
    // The tiles "color1" to "color9" the window found in its layout.
    void Collect(const std::string& window, CPaintManagerUI& pm) {
        size_t found = 0;
        for (int i = 1; i <= 9; ++i) {
            if (CControlUI* tile = pm.FindControl(u"color" + Utf8ToUtf16(std::to_string(i)))) {
                m_tiles.push_back({window, tile->GetUserData(), tile->GetToolTip(), tile->GetBkColor()});
                ++found;
            }
        }
        EXPECT_GE(found, 2u) << window << " offers no choice of colours";
    }
    // The question label of a reply row with that colour, as the lists draw it.
    CLabelUI* RowQuestion(const std::u16string& color) {
        auto row = std::make_unique<CFaqListItemUI>();
        FaqRowData data;
        data.id = 1;
        data.width = 312;
        data.question = u"发货时间";
        data.answer = u"当天发货";
        data.color = color;
        row->CreateItem(std::move(data));
        CFaqListItemUI* placed = m_list->Add(std::move(row));
        placed->UpdateLayout();
        return placed->GetQuestionLabel();
    }

    std::vector<Tile> m_tiles;
    CPaintManagerUI m_rowPm;
    CListUI* m_list = nullptr;
};

TEST_F(TitleColoursTest, EveryOfferedColourShowsOnTheRowWithReadableText) {
    for (const int mode : {1, 2, 3}) {
        Collect("import mode " + std::to_string(mode),
                OpenWindow<CUploadFileWnd>(CUploadFileWnd::GetImportTitle(mode), UploadFileFields{mode, 2, Owner()}));
    }
    Collect("AI generator", OpenWindow<CAiChatWnd>(u"AI话术助手", DefaultAiChatServices()));
    AddFaqItemFields add;
    add.addMode = true;
    add.categoryId = 5;
    add.scope = 2;
    add.owner = Owner();
    Collect("reply editor", OpenWindow<CAddFaqItemWnd>(u"新建话术", add));

    auto root = std::make_unique<CListUI>();
    m_list = root.get();
    m_rowPm.SetClientSize(360, 640);
    m_rowPm.AttachDialog(std::move(root));

    std::map<std::string, bool> offersNoBadge;
    for (const Tile& tile : m_tiles) {
        const std::string what =
            tile.window + " offers \"" + Utf16ToUtf8(tile.value) + "\" (" + Utf16ToUtf8(tile.name) + ")";
        // The rows read six hexadecimal digits; the stored values are upper case.
        if (!IsSixHexDigits(tile.value)) {
            ADD_FAILURE() << what << ": no colour of six hexadecimal digits";
            continue;
        }
        const ARGB value = 0xFF000000u | static_cast<ARGB>(std::stoul(Utf16ToUtf8(tile.value), nullptr, 16));
        EXPECT_EQ(tile.shown, value) << what << ": its tile shows another colour";
        const CLabelUI* question = RowQuestion(tile.value);
        if (tile.value == u"FFFFFF") {
            offersNoBadge[tile.window] = true;
            EXPECT_EQ(question->GetBkColor(), 0u) << what;
            continue;
        }
        EXPECT_EQ(question->GetBkColor(), value) << what << ": the row draws another badge";
        EXPECT_GE(Contrast(question->GetTextColor(), question->GetBkColor()), 4.5) << what;
    }
    // "FFFFFF" is where the import and the editor fall back to; the AI generator starts with it.
    for (const std::string window :
         {"import mode 1", "import mode 2", "import mode 3", "AI generator", "reply editor"}) {
        EXPECT_TRUE(offersNoBadge[window]) << window;
    }
}

} // namespace
