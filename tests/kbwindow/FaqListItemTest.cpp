// The reply row on its own: badge colours, position numbers, image tiles, attachment icons, the
// hotkey label, category rows, what it posts to its owner, the text of its drag ghost, and what it
// is told before its controls are built.

#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/UIMarkup.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ::testing::ElementsAre;

class FaqListItemTest : public ::testing::Test {
protected:
    // Each test gets a list root in a 360×640 paint manager, and rows post to a window that
    // records its messages. The config is reset in both the constructor and the destructor, so
    // settings a test changes, such as showfaqimage or cateMode, do not reach the next test.
    FaqListItemTest() {
        ConfigManager::GetInstance().ResetForTest();
        auto root = std::make_unique<CListUI>();
        // The raw pointer is taken before AttachDialog takes ownership of the list, so it stays
        // usable for the whole test.
        list = root.get();
        pm.SetClientSize(360, 640);
        pm.AttachDialog(std::move(root));
    }
    ~FaqListItemTest() override { ConfigManager::GetInstance().ResetForTest(); }

    // Add builds the row and aims its posts at the recording owner, then gives the row to the
    // list. It lays out the row first and then the manager, so controls and heights exist before
    // the test reads them. The returned pointer is owned by the list.
    CFaqListItemUI* Add(FaqRowData data) {
        auto row = std::make_unique<CFaqListItemUI>();
        row->CreateItem(std::move(data));
        row->SetOwnerWindow(owner.Handle());
        CFaqListItemUI* placed = list->Add(std::move(row));
        placed->UpdateLayout();
        pm.UpdateLayout();
        return placed;
    }
    // Every reply gets parent 10 and width 312. answer is copied rather than moved because it is
    // used again in the tooltip, which joins the question and answer with a blank line.
    static FaqRowData Reply(int id, std::u16string question, std::u16string answer = u"答案") {
        FaqRowData data;
        data.id = id;
        data.parentId = 10;
        data.width = 312;
        data.question = std::move(question);
        data.answer = answer;
        data.tooltip = data.question + u"\n\n" + answer;
        return data;
    }
    // The event goes straight to the target's own Event at (5,5). Anything the handler posts
    // reaches the owner only after ui.PumpUntilIdle().
    void Event(CControlUI* target, int type) {
        TEventUI event;
        event.Type = type;
        event.pSender = target;
        event.ptMouse = POINT{5, 5};
        target->Event(event);
    }

    // ui is declared first, so it is built before the paint manager and torn down after it.
    UiTestHarness ui;
    CPaintManagerUI pm;
    CListUI* list = nullptr;
    // The window registers under the list window's class name, which is the same class the
    // receiver test uses.
    RecordingWindow owner{u"parlavox_FaqListWnd"};
    fixtures::TempFolder folder;
};

// An empty colour or a five-digit one falls back to a blue badge with white text. White in either
// case gives no background (0) and blue text. Any other six-digit hex becomes an opaque badge, so
// "12AB34" gives 0xFF12AB34 with white text.
TEST_F(FaqListItemTest, TheQuestionBadgeFollowsTheReplysColour) {
    struct Case {
        std::u16string color;
        ARGB badge;
        ARGB text;
    };
    const std::vector<Case> cases = {
        {u"", 0xFF3A84FF, 0xFFFFFFFF}, {u"12AB3", 0xFF3A84FF, 0xFFFFFFFF},  {u"ffffff", 0, 0xFF3A84FF},
        {u"FFFFFF", 0, 0xFF3A84FF},    {u"12AB34", 0xFF12AB34, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        FaqRowData data = Reply(1, u"发货");
        data.color = c.color;
        CFaqListItemUI* row = Add(std::move(data));
        EXPECT_EQ(row->GetQuestionLabel()->GetBkColor(), c.badge) << Utf16ToUtf8(c.color);
        EXPECT_EQ(row->GetQuestionLabel()->GetTextColor(), c.text) << Utf16ToUtf8(c.color);
    }
}

// The label shows position plus one, padded to two digits and followed by ". ", so 8 gives "09. "
// and 99 gives "100. ". Id -1 leaves the label empty. In the answer, \r\n, \r and \n each become a
// single space.
TEST_F(FaqListItemTest, PositionsShowAtLeastTwoDigitsAndLinesBreakNowhere) {
    struct Case {
        int position;
        int id;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {0, 1, u"01. "}, {8, 1, u"09. "}, {9, 1, u"10. "}, {99, 1, u"100. "}, {3, -1, u""}};
    for (const Case& c : cases) {
        FaqRowData data = Reply(c.id, u"问题", u"第一行\r\n第二行\r第三行\n第四行");
        data.position = c.position;
        CFaqListItemUI* row = Add(std::move(data));
        EXPECT_EQ(row->GetPositionLabel()->GetText(), c.text) << c.position;
        EXPECT_EQ(row->GetAnswerLabel()->GetText(), u"第一行 第二行 第三行 第四行");
    }
}

// The two pictures are 3:1 and 1:3, so they test how a tile is sized and how its square crop is
// chosen.
TEST_F(FaqListItemTest, ImageTilesFillWholeLinesOf64Pixels) {
    const std::u16string wide =
        FromFsPath(fixtures::SaveQuadrants(folder / "thumbnail_wide.png", 300, 100, ImageFormat::Png));
    const std::u16string tall =
        FromFsPath(fixtures::SaveQuadrants(folder / "thumbnail_tall.png", 100, 300, ImageFormat::Png));
    struct Case {
        const char* name;
        int width;
        std::vector<std::u16string> thumbnails;
        int area;
        std::vector<int> tileWidths;
    };
    // Tiles are 64 wide and one line is 68 high. Five tiles in a 200-wide row take area 196, four
    // still fit one line at width 312, and no thumbnails give area 0.
    const std::vector<Case> cases = {
        {"five in 200", 200, {u"a", u"b", u"c", u"d", u"e"}, 196, {64, 64, 64, 64, 64}},
        {"one in 312 takes one line", 312, {u"a"}, 68, {64}},
        {"four in 312 fit one line", 312, {u"a", u"b", u"c", u"d"}, 68, {64, 64, 64, 64}},
        {"one wide picture", 312, {wide}, 68, {192}},
        {"one tall picture", 312, {tall}, 68, {64}},
        {"none", 312, {}, 0, {}},
    };
    for (const Case& c : cases) {
        FaqRowData data = Reply(1, u"图片");
        data.width = c.width;
        data.thumbnails = c.thumbnails;
        CFaqListItemUI* row = Add(std::move(data));
        EXPECT_EQ(row->GetTileAreaHeight(), c.area) << c.name;
        std::vector<int> widths;
        for (int i = 0; i < row->GetTileLayout()->GetCount(); ++i) {
            widths.push_back(row->GetTileLayout()->GetItemAt(i)->GetFixedWidth());
        }
        EXPECT_EQ(widths, c.tileWidths) << c.name;
    }
    // A 300×100 picture keeps its aspect at 64 high, so its tile is 192 wide. A 100×300 picture
    // stays a 64 square cut from its middle third, 0,100,100,200, as CenteredSquareSource does
    // across the long side of 300×100.
    FaqRowData one = Reply(1, u"宽");
    one.thumbnails = {wide};
    EXPECT_EQ(Add(std::move(one))->GetTileLayout()->GetItemSize().cx, 192);
    FaqRowData high = Reply(1, u"高");
    high.thumbnails = {tall};
    EXPECT_EQ(Add(std::move(high))->GetTileLayout()->GetItemAt(0)->GetBkImage(),
              u"file='" + tall + u"' source='0,100,100,200'");
    EXPECT_EQ(CenteredSquareSource(300, 100), u"'100,0,200,100'");

    // The tiles show with the setting, the row growing by their area.
    ConfigManager::GetInstance().GetSystemSetting().showfaqimage = true;
    FaqRowData shown = Reply(1, u"显示");
    shown.thumbnails = {u"a", u"b", u"c", u"d", u"e"};
    shown.width = 200;
    CFaqListItemUI* row = Add(std::move(shown));
    // The base row is 30 high and the five-tile area adds 196. Hiding the images drops the height
    // back to 30 and hides the tile layout itself.
    EXPECT_EQ(row->GetFixedHeight(), 30 + 196);
    row->ShowImages(false);
    EXPECT_EQ(row->GetFixedHeight(), 30);
    EXPECT_FALSE(row->GetTileLayout()->IsOwnVisible());
}

TEST_F(FaqListItemTest, TheAttachmentIconTellsDocumentsVideosAndPictures) {
    struct Case {
        std::u16string images;
        std::string media;
        std::u16string icon;
    };
    // Pictures alone give the pictures icon, and an empty media array "[]" keeps it. A type-1000
    // entry changes the icon to the document icon even when pictures are present, type 2 gives the
    // video icon, and nothing at all gives no icon.
    const std::vector<Case> cases = {
        {u"", "", u""},
        {u"a.png", "", u"image/pictures.png"},
        {u"a.png", "[]", u"image/pictures.png"},
        {u"a.png", R"([{"id":"faqdata\\cloudfile\\a.pdf","type":1000}])", u"image/file.png"},
        {u"", R"([{"id":"v.mp4","type":2}])", u"image/video.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAttachmentIcon(c.images, c.media), c.icon) << c.media;
    }
    FaqRowData data = Reply(1, u"文档");
    data.imageList = u"a.png";
    CFaqListItemUI* row = Add(std::move(data));
    // The icon is drawn as a 16-pixel square, 8 pixels down inside the answer label's background.
    EXPECT_EQ(row->GetAnswerLabel()->GetBkImage(), u"file='image/pictures.png' dest='0,8,16,24'");
}

// The label is hidden without a key unless the row belongs to the hotkey list, where it always
// shows. Clearing the text with SetHotkeyText hides it again.
TEST_F(FaqListItemTest, TheHotkeyLabelShowsItsKeyAndAlwaysInTheHotkeyList) {
    FaqRowData none = Reply(1, u"无");
    EXPECT_FALSE(Add(std::move(none))->GetHotkeyLabel()->IsOwnVisible());
    FaqRowData inHotkeyList = Reply(2, u"热键列表");
    inHotkeyList.listKind = kFaqListHotkey;
    EXPECT_TRUE(Add(std::move(inHotkeyList))->GetHotkeyLabel()->IsOwnVisible());
    FaqRowData keyed = Reply(3, u"有");
    keyed.hotkeyText = u"Ctrl+1";
    CFaqListItemUI* row = Add(std::move(keyed));
    EXPECT_TRUE(row->GetHotkeyLabel()->IsOwnVisible());
    EXPECT_EQ(row->GetHotkeyLabel()->GetText(), u"Ctrl+1");
    row->SetHotkeyText(u"", u"");
    EXPECT_FALSE(row->GetHotkeyLabel()->IsOwnVisible());
}

TEST_F(FaqListItemTest, RowsPostTheirClicksToTheOwnerAndCategoryRowsNeverSend) {
    CFaqListItemUI* reply = Add(Reply(7, u"回复"));
    // A category row has no question, and its answer holds the heading with its count.
    FaqRowData category = Reply(20, u"");
    category.categoryRow = true;
    category.answer = u"售后服务（2）";
    CFaqListItemUI* header = Add(std::move(category));
    EXPECT_FALSE(header->GetSendButton()->IsOwnVisible());
    EXPECT_TRUE(header->GetArrowButton()->IsOwnVisible());
    EXPECT_FALSE(header->GetQuestionLabel()->IsOwnVisible());
    // A category row builds no hotkey label at all, so the getter returns null rather than a
    // hidden label.
    EXPECT_EQ(header->GetHotkeyLabel(), nullptr);

    for (CFaqListItemUI* row : {reply, header}) {
        Event(row->GetAnswerLabel(), UIEVENT_RBUTTONDOWN);
        Event(row->GetAnswerLabel(), UIEVENT_DBLCLICK);
    }
    ui.PumpUntilIdle();
    // A right-click posts WM_FAQ_MENU with the row id in wParam, and lParam 0 for a reply or 1 for
    // a category. A double click posts WM_FAQ_DOUBLE_CLICK only from the reply, which is why the
    // count is 1.
    ASSERT_EQ(owner.Count(WM_FAQ_MENU), 2u);
    EXPECT_EQ(owner.Messages(WM_FAQ_MENU)[0].wParam, 7u);
    EXPECT_EQ(owner.Messages(WM_FAQ_MENU)[0].lParam, 0);
    EXPECT_EQ(owner.Messages(WM_FAQ_MENU)[1].wParam, 20u);
    EXPECT_EQ(owner.Messages(WM_FAQ_MENU)[1].lParam, 1);
    ASSERT_EQ(owner.Count(WM_FAQ_DOUBLE_CLICK), 1u);
    EXPECT_EQ(owner.Messages(WM_FAQ_DOUBLE_CLICK)[0].wParam, 7u);

    // Hovering shows the send button of a row not selected, and tells the owner.
    Event(reply, UIEVENT_MOUSEENTER);
    EXPECT_TRUE(reply->GetSendButton()->IsOwnVisible());
    Event(reply, UIEVENT_MOUSELEAVE);
    EXPECT_FALSE(reply->GetSendButton()->IsOwnVisible());
    ui.PumpUntilIdle();
    // Entering and leaving each post WM_FAQ_HOVER, which gives the count of two.
    EXPECT_EQ(owner.Count(WM_FAQ_HOVER), 2u);
}

TEST_F(FaqListItemTest, ATileClickPostsTheFullSizePicturesAndADoubleClickItsCancel) {
    std::vector<std::u16string> got;
    LPARAM index = -2;
    // Only messages with lParam >= 0 carry the picture list, which is taken with TakeMessageValue.
    // lParam -1 marks the double click's cancel, and the lambda ignores it.
    RecordingWindow receiver(u"parlavox_FaqListWnd", u"",
                             [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                                 if (message == WM_FAQ_IMAGE_CLICK && lParam >= 0) {
                                     index = lParam;
                                     if (auto images = TakeMessageValue<std::vector<std::u16string>>()) {
                                         got = *images;
                                     }
                                 }
                                 return std::nullopt;
                             });
    FaqRowData data = Reply(9, u"图片");
    data.thumbnails = {u"/x/images/thumbnail_a.png", u"/x/images/thumbnail_b.png"};
    CFaqListItemUI* row = Add(std::move(data));
    // This replaces the fixture's recording owner, so only the receiver sees the tile's posts.
    row->SetOwnerWindow(receiver.Handle());
    Event(row->GetTileLayout()->GetItemAt(1), UIEVENT_BUTTONDOWN);
    Event(row->GetTileLayout()->GetItemAt(1), UIEVENT_DBLCLICK);
    ui.PumpUntilIdle();
    EXPECT_EQ(index, 1);
    // Clicking the second tile posts index 1, along with every full-size path: each thumbnail path
    // with its "thumbnail_" prefix dropped.
    EXPECT_THAT(got, ElementsAre(u"/x/images/a.png", u"/x/images/b.png"));
    ASSERT_EQ(receiver.Count(WM_FAQ_IMAGE_CLICK), 2u);
    EXPECT_EQ(receiver.Messages(WM_FAQ_IMAGE_CLICK)[1].lParam, -1);
    // The tile's double click posts its cancel (lParam -1) and also reaches the row, which posts
    // its own double click.
    EXPECT_EQ(receiver.Count(WM_FAQ_DOUBLE_CLICK), 1u); // the row's own double click
}

TEST_F(FaqListItemTest, TheDragGhostShowsAShortEscapedText) {
    struct Case {
        int cateMode;
        std::u16string question;
        std::u16string answer;
        std::u16string plain; // the ghost without its mark-up
    };
    // With cateMode 1 and a two-character question, a long answer is cut to eleven characters plus
    // "...". cateMode 2 keeps one answer character. The long question is cut to thirteen
    // characters plus "..." and leaves no answer.
    const std::vector<Case> cases = {
        {1, u"发货", u"付款后发货", u"      01.    发货   付款后发货"},
        {1, u"发货", u"付款后四十八小时内发货，节假日顺延", u"      01.    发货   付款后四十八小时内发货..."},
        {2, u"发货", u"付款后四十八小时内发货", u"      01.    发货   付..."},
        {1, u"一个非常长的问题标题超过二十个字的那种问题", u"答", u"      01.    一个非常长的问题标题超过二...   "},
        {1, u"<c #FF0000>红{b}", u"<b>粗</b>", u"      01.    <c #FF0000>红{b}   <..."},
    };
    for (const Case& c : cases) {
        ConfigManager::GetInstance().GetSystemSetting().cateMode = c.cateMode;
        CFaqListItemUI* row = Add(Reply(1, c.question, c.answer));
        const std::u16string ghost = row->GhostText();
        EXPECT_EQ(StripMarkup(ghost), c.plain) << Utf16ToUtf8(c.question);
        // Nothing of the reply's own text becomes mark-up: one coloured run, the question's.
        int coloured = 0;
        for (const MarkupRun& run : ParseMarkup(ghost)) {
            coloured += run.color != 0 ? 1 : 0;
            EXPECT_FALSE(run.bold);
        }
        EXPECT_EQ(coloured, 1) << Utf16ToUtf8(c.question);
    }
}

// A row makes its controls when first laid out in view or asked for one: whatever it was told
// before shows the same as when it is told after.
TEST_F(FaqListItemTest, WhatARowIsToldBeforeItsControlsExistShowsOnceTheyAreBuilt) {
    // The callback object is used only as a pointer, to check whether a label has a callback set.
    IToolTipCallBack pictures;
    struct Case {
        const char* name;
        std::function<void(FaqRowData&)> data;
        std::function<void(CFaqListItemUI&)> tell;
    };
    const auto none = [](FaqRowData&) {};
    const auto category = [](FaqRowData& d) {
        d.categoryRow = true;
        d.question.clear();
        d.answer = u"售后服务（2）";
    };
    const std::vector<Case> cases = {
        {"position", none, [](CFaqListItemUI& r) { r.SetPosition(11); }},
        {"hotkey", none, [](CFaqListItemUI& r) { r.SetHotkeyText(u"Ctrl+2", u"50"); }},
        {"hotkey taken off", [](FaqRowData& d) { d.hotkeyText = u"Ctrl+3"; },
         [](CFaqListItemUI& r) { r.SetHotkeyText(u"", u""); }},
        {"send button", none, [](CFaqListItemUI& r) { r.ShowSendButton(true); }},
        {"send button hidden again", none,
         [](CFaqListItemUI& r) {
             r.ShowSendButton(true);
             r.ShowSendButton(false);
         }},
        {"pictures hidden", [](FaqRowData& d) { d.thumbnails = {u"a", u"b"}; },
         [](CFaqListItemUI& r) { r.ShowImages(false); }},
        {"pictures shown", [](FaqRowData& d) { d.thumbnails = {u"a", u"b"}; },
         [](CFaqListItemUI& r) { r.ShowImages(true); }},
        {"picture tooltips", [](FaqRowData& d) { d.thumbnails = {u"a"}; },
         [&pictures](CFaqListItemUI& r) { r.SetCustomToolTip(&pictures, u"a,b"); }},
        {"category unfolded", category, [](CFaqListItemUI& r) { r.SetFolded(false); }},
        {"category folded", category, [](CFaqListItemUI& r) { r.SetFolded(true); }},
        {"category told of a send button", category, [](CFaqListItemUI& r) { r.ShowSendButton(true); }},
    };
    // An absent control reads "none", so a category row's missing hotkey label still compares
    // equal.
    const auto shown = [](const CControlUI* c) { return c ? std::string(c->IsOwnVisible() ? "+" : "-") : "none"; };
    const auto text = [](const CControlUI* c) { return c ? Utf16ToUtf8(c->GetText()) : "none"; };
    // look reads every control through its getter, which also builds the late row's controls
    // before they are described.
    const auto look = [&](CFaqListItemUI& row) {
        std::vector<std::string> out = {
            "height " + std::to_string(row.GetFixedHeight()),
            "position " + text(row.GetPositionLabel()) + shown(row.GetPositionLabel()),
            "question " + text(row.GetQuestionLabel()) + shown(row.GetQuestionLabel()),
            "answer " + text(row.GetAnswerLabel()) + Utf16ToUtf8(row.GetAnswerLabel()->GetBkImage()),
            "hotkey " + text(row.GetHotkeyLabel()) + shown(row.GetHotkeyLabel()),
            "send " + shown(row.GetSendButton()),
            "arrow " + text(row.GetArrowButton()) + shown(row.GetArrowButton()),
            "tiles " + std::to_string(row.GetTileLayout()->GetCount()) + shown(row.GetTileLayout()),
        };
        // The tooltip lines capture each label's text, its user image and whether a callback is
        // set, so SetCustomToolTip must also reach labels built later.
        for (CLabelUI* label : {row.GetPositionLabel(), row.GetQuestionLabel(), row.GetAnswerLabel()}) {
            out.push_back("tooltip " + Utf16ToUtf8(label->GetToolTip()) + " " +
                          Utf16ToUtf8(label->GetUserToolTipImage()) + (label->GetToolTipCallback() ? " called" : ""));
        }
        return out;
    };
    for (const Case& c : cases) {
        FaqRowData data = Reply(5, u"发货", u"付款后\n发货");
        // imageList is set in every case, so the answer's background image carries the pictures
        // icon.
        data.imageList = u"a.png";
        c.data(data);
        CFaqListItemUI early;
        early.CreateItem(data);
        // Asking for a control builds all of the early row's controls before it is told anything.
        early.GetAnswerLabel();
        c.tell(early);
        CFaqListItemUI late;
        late.CreateItem(data);
        c.tell(late);
        // The late row is told everything before any control exists, so its look must come from
        // the stored state applied at build time.
        EXPECT_FALSE(late.HasControls()) << c.name;
        EXPECT_EQ(look(late), look(early)) << c.name;
    }
}

} // namespace
