/*
 * Builds and drives one row of the FAQ list. The row has a header (send button or spacer, fold
 * arrow, position, question, answer and a floating hotkey badge) and, below it, a tile layout of
 * picture thumbnails. CreateItem stores the row data and works out the heights, but builds no
 * controls. BuildChildren builds them on the row's first SetPos, and ApplyWidths measures the
 * texts only when m_widthsPending is set and a paint manager exists. SetPosition and SetHotkeyText
 * update built labels and call NeedWidths so the next layout measures again. DoEvent shows the
 * send button on hover, runs a drag whose ghost DoPostPaint draws, and posts menu, double-click
 * and image-click messages to the owner window.
 */
#include "kbwindow/FaqListItemUI.h"

#include "data/ConfigManager.h"
#include "chatapp/HotkeyManager.h"
#include "data/KnowledgeNode.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/RowFontPreset.h"
#include "media/ImageUtils.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/UIMarkup.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Side of one thumbnail tile and height of one tile line; kTileGap is the padding between tiles
// and is added once under the whole tile area.
constexpr int kTileSide = 64;
constexpr int kTileGap = 4;
constexpr ARGB kGhostColor = 0xFAEBEDF0;
// Question background (hex without alpha) used when the row's colour is not six characters long.
constexpr std::u16string_view kDefaultBadge = u"3A84FF";
constexpr ARGB kAccent = 0xFF3A84FF;
constexpr ARGB kWhite = 0xFFFFFFFF;
constexpr ARGB kArrowColor = 0xFF7E84A3;
constexpr ARGB kCategoryRowColor = 0xFFF2F6FC;
constexpr ARGB kCategoryRowSelectedColor = 0xFFE0E6F4;

// Decimal text of a value, used to build attribute strings.
std::u16string Number(long long value) {
    return AsciiToUtf16(std::to_string(value));
}

// CRLF is replaced first so "a\r\nb" gives "a b", not two spaces; lone CR and LF then become one
// space each.
std::u16string OneLine(std::u16string text) {
    ReplaceAllW(text, u"\r\n", u" ");
    ReplaceAllW(text, u"\r", u" ");
    ReplaceAllW(text, u"\n", u" ");
    return text;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return ToLowerW(a) == ToLowerW(b);
}

// The three search list kinds whose question text carries markup: they show it as HTML, and the
// ghost strips it.
bool ShowsMarkup(int kind) {
    return kind == kFaqListKeywordSearch || kind == kFaqListAiSearch || kind == kFaqListGlobalSearch;
}

} // namespace

// Media wins over images. Media that is neither empty nor "[]" gives the file icon if it holds a
// "type":1000 entry, else the video icon. Otherwise a non-empty image list gives the pictures
// icon, and the empty result means no icon and no text padding.
std::u16string GetAttachmentIcon(const std::u16string& imageList, const std::string& media) {
    if (!media.empty() && media != "[]") {
        return media.find("\"type\":1000") != std::string::npos ? u"image/file.png" : u"image/video.png";
    }
    return imageList.empty() ? std::u16string() : u"image/pictures.png";
}

// Source rectangle of the largest centred square, as quoted text. With adaptDpi the size is first
// divided back to 100 % (integer division), so at dpiScale 150 an image of 300x150 becomes
// 200x100. For 200x100, d is 50 and the result is '50,0,150,100'.
std::u16string CenteredSquareSource(int width, int height) {
    const GlobalData& data = GlobalData::GetInstance();
    if (data.adaptDpi && data.dpiScale > 0) {
        width = width * 100 / data.dpiScale;
        height = height * 100 / data.dpiScale;
    }
    RECT rc{};
    if (height < width) {
        const int d = (width - height) / 2;
        rc = RECT{d, 0, height + d, height};
    } else {
        const int d = (height - width) / 2;
        rc = RECT{0, d, width, d + width};
    }
    return u"'" + Number(rc.left) + u"," + Number(rc.top) + u"," + Number(rc.right) + u"," + Number(rc.bottom) + u"'";
}

// With texts false, answer and tooltip stay empty and textsOfReply is set, so AnswerText and
// ToolTipText look the reply up by id when asked. The hotkey fields are filled only when
// HotkeyManager has an item for this reply id.
FaqRowData ReplyRowData(const KnowledgeNode& reply, bool texts) {
    FaqRowData data;
    data.id = reply.Id;
    data.parentId = reply.ParentId;
    data.order = reply.ShowOrder;
    data.scope = reply.Type;
    data.groupId = reply.GroupId;
    data.folded = reply.Folded;
    data.thumbnails = reply.GetImagePaths();
    data.question = reply.Question;
    data.textsOfReply = !texts;
    if (texts) {
        data.answer = reply.GetTitleText();
        data.tooltip = reply.GetPreviewText();
    }
    data.color = reply.QuestionColor;
    data.imageList = reply.Image;
    data.media = reply.Media;
    if (const HotkeyItem* hotkey = HotkeyManager::GetInstance().FindByReplyId(reply.Id)) {
        data.hotkeyText = hotkey->displayText;
        data.hotkeyValue = hotkey->storedValue;
    }
    return data;
}

// Position is zero-based and ids below 1 get no text. Position 0 gives "01. ", 9 gives "10. " and
// 99 gives "100. ".
std::u16string FormatPositionText(int position, int id) {
    if (id < 1) {
        return {};
    }
    const int shown = position + 1;
    return (shown < 10 ? u"0" : u"") + Number(shown) + u". ";
}

// This folded default holds only until CreateItem replaces the whole data.
CFaqListItemUI::CFaqListItemUI() {
    m_data.folded = true;
}

// The carried text when the row has its own; otherwise the reply is looked up in faqConf on each
// call and its title flattened to one line, and the text is empty if the id is no longer found.
std::u16string CFaqListItemUI::AnswerText() const {
    if (!m_data.textsOfReply) {
        return m_data.answer;
    }
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(m_data.id);
    return reply ? OneLine(reply->GetTitleText()) : std::u16string();
}

// Same lookup as AnswerText, but the preview keeps its line breaks: GhostText splits it at the
// first blank line.
std::u16string CFaqListItemUI::ToolTipText() const {
    if (!m_data.textsOfReply) {
        return m_data.tooltip;
    }
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(m_data.id);
    return reply ? reply->GetPreviewText() : std::u16string();
}

// The paint manager forgets a row's post-paint registration when the row leaves its tree.
CFaqListItemUI::~CFaqListItemUI() = default;

// The font preset gives the header height and the DPI-scaled line height, which is also the drag
// threshold; the tag is the id. Example of the tile area: width 300 gives perLine (300-25-4)/64 =
// 4, so 5 thumbnails take 2 lines, which is 2*64+4 = 132. ShowImages then sets the row height
// before any control exists.
void CFaqListItemUI::CreateItem(FaqRowData data) {
    m_data = std::move(data);
    m_data.answer = OneLine(std::move(m_data.answer));
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const RowFontPreset& preset = RowFontPresetOf(setting.fontCode);
    m_headerHeight = preset.headerHeight;
    m_buttonSize = 25;
    m_lineHeight = GlobalData::GetInstance().ScaleToDpi(preset.lineHeight);
    SetTag(static_cast<UINT_PTR>(m_data.id));

    const int thumbnails = static_cast<int>(m_data.thumbnails.size());
    m_tileAreaHeight = 0;
    if (thumbnails > 0) {
        const int perLine = std::max(1, (m_data.width - m_buttonSize - kTileGap) / kTileSide);
        // Whole lines only: a row of fewer pictures than fit on a line takes one line, not two.
        const int lines = std::max(1, (thumbnails + perLine - 1) / perLine);
        m_tileAreaHeight = lines * kTileSide + kTileGap;
    }
    m_created = true;
    ShowImages(setting.showfaqimage);
    if (m_data.categoryRow) {
        SetBkColor(kCategoryRowColor);
    }
}

// Forces the deferred build for callers that hold a const row, and returns the row.
CFaqListItemUI& CFaqListItemUI::Built() const {
    // Building the controls changes no state a caller can see but the controls themselves.
    auto& self = const_cast<CFaqListItemUI&>(*this);
    self.BuildChildren();
    return self;
}

// Runs once: it needs CreateItem first, and m_body guards repeats. Colour rule: a colour that is
// not six characters gets the default badge and white text. "FFFFFF" in any case gets no badge and
// accent text. Any other colour becomes the badge background with white text.
void CFaqListItemUI::BuildChildren() {
    if (!m_created || m_body) {
        return;
    }
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    std::u16string badge;
    ARGB questionColor = kWhite;
    if (m_data.color.size() != 6) {
        badge = kDefaultBadge;
    } else if (EqualsNoCase(m_data.color, u"FFFFFF")) {
        questionColor = kAccent;
    } else {
        badge = m_data.color;
    }
    const RowFontPreset& preset = RowFontPresetOf(setting.fontCode);

    auto body = std::make_unique<CVerticalLayoutUI>();
    auto header = std::make_unique<CHorizontalLayoutUI>();
    header->SetFixedHeight(m_headerHeight);
    header->SetChildVAlign(DT_VCENTER);
    header->SetPadding(RECT{0, 0, 5, 0});

    // Typed setters, not attribute texts: rows are built as a long list scrolls.
    const int font = ParseIntAttr(setting.fontCode, -1);
    const auto tag = static_cast<UINT_PTR>(m_data.id);
    const UINT textStyle = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // Category rows never show the send button, and they hide the spacer too so the fold arrow
    // takes the first place; other rows show either the send button or the spacer of equal width.
    const bool sendShown = m_sendShown && !m_data.categoryRow;
    const std::u16string toolTip = ToolTipText();

    auto send = std::make_unique<CButtonUI>();
    send->SetName(u"faq_send_btn");
    send->SetFixedWidth(m_buttonSize);
    send->SetFixedHeight(m_buttonSize);
    send->SetNormalImage(u"image/send_normal.png");
    send->SetHotImage(u"image/send_pushed.png");
    send->SetFocusedImage(u"image/send_pushed.png");
    send->SetPushedImage(u"image/send_pushed.png");
    send->SetCursor(UICursor::Hand);
    send->SetToolTip(SendButtonHint(setting.senddirecticon));
    send->SetTag(tag);
    send->SetVisible(sendShown);
    m_sendButton = header->Add(std::move(send));

    auto spacer = std::make_unique<CControlUI>();
    spacer->SetFixedWidth(m_buttonSize);
    spacer->SetVisible(!sendShown && !m_data.categoryRow);
    m_spacer = header->Add(std::move(spacer));

    auto arrow = std::make_unique<CButtonUI>();
    arrow->SetName(u"faq_arrow_btn");
    arrow->SetFixedWidth(m_buttonSize);
    arrow->SetTextColor(kArrowColor);
    arrow->SetHotTextColor(kArrowColor);
    arrow->SetFocusedTextColor(kArrowColor);
    arrow->SetTag(tag);
    arrow->SetVisible(m_data.categoryRow);
    m_arrowButton = header->Add(std::move(arrow));
    // The arrow now exists, so this sets its glyph from the stored fold state.
    SetFolded(m_data.folded);

    auto position = std::make_unique<CLabelUI>();
    position->SetFont(font);
    position->SetTextStyle(textStyle);
    position->SetText(m_positionText);
    position->SetToolTip(toolTip);
    position->SetTag(tag);
    position->SetVisible(!m_data.categoryRow);
    m_positionLabel = header->Add(std::move(position));

    auto question = std::make_unique<CLabelUI>();
    question->SetFont(font);
    // Search lists ignore the row colour: accent text with markup shown as HTML; elsewhere the
    // badge background is set only under a non-empty question.
    if (ShowsMarkup(m_data.listKind)) {
        question->SetTextColor(kAccent);
        question->SetShowHtml(true);
    } else {
        question->SetTextColor(questionColor);
        if (!m_data.question.empty() && !badge.empty()) {
            question->SetBkColor(ParseColorAttr(u"#FF" + badge));
        }
    }
    question->SetTextStyle(textStyle | DT_END_ELLIPSIS);
    question->SetPadding(RECT{5, 4, 5, 4});
    question->SetTextPadding(RECT{5, 0, 5, 0});
    question->SetText(m_data.question);
    question->SetToolTip(toolTip);
    question->SetTag(tag);
    question->SetVisible(!m_data.categoryRow);
    m_questionLabel = header->Add(std::move(question));

    auto answer = std::make_unique<CLabelUI>();
    answer->SetPadding(RECT{0, 0, 10, 0});
    answer->SetFont(font);
    answer->SetTextStyle(textStyle | DT_END_ELLIPSIS);
    if (ShowsMarkup(m_data.listKind) || m_data.listKind == kFaqListCategorySearch) {
        answer->SetShowHtml(true);
    }
    answer->SetText(AnswerText());
    answer->SetToolTip(toolTip);
    answer->SetMinWidth(16);
    answer->SetTag(tag);
    // The attachment icon is drawn as background at the preset's destination, and the text is
    // padded 20 to clear it.
    const std::u16string icon = GetAttachmentIcon(m_data.imageList, m_data.media);
    if (!icon.empty()) {
        answer->SetTextPadding(RECT{20, 0, 0, 0});
        answer->SetBkImage(u"file='" + icon + u"' dest=" + std::u16string(preset.iconDest));
    }
    m_answerLabel = header->Add(std::move(answer));

    // Category rows get no hotkey badge, so m_hotkeyLabel stays null and ApplyWidths and
    // SetHotkeyText pass over it. In the hotkey list the badge shows even when empty.
    if (!m_data.categoryRow) {
        auto hotkey = std::make_unique<CLabelUI>();
        hotkey->SetBkColor(0xFFEDEDEE);
        hotkey->SetTextColor(0xFF384256);
        hotkey->SetBorderSize(1);
        hotkey->SetBorderColor(0xDD384256);
        hotkey->SetTextStyle(textStyle | DT_CENTER);
        hotkey->SetAttribute(u"float", u"true");
        hotkey->SetAttribute(u"floatalign", u"right");
        hotkey->SetFont(ParseIntAttr(setting.fontCode2, -1));
        hotkey->SetAttribute(u"pos", preset.hotkeyPos);
        hotkey->SetTag(tag);
        hotkey->SetText(m_data.hotkeyText);
        hotkey->SetVisible(m_data.listKind == kFaqListHotkey || !m_data.hotkeyText.empty());
        m_hotkeyLabel = header->Add(std::move(hotkey));
    }
    m_header = body->Add(std::move(header));

    // Its height comes from CreateItem; it is hidden when images are off, there are no thumbnails,
    // or the row is a category row.
    auto tiles = std::make_unique<CTileLayoutUI>();
    tiles->SetFixedHeight(m_tileAreaHeight);
    tiles->SetInset(RECT{m_buttonSize, 0, 4, 0});
    tiles->SetChildPadding(kTileGap);
    tiles->SetItemSize(SIZE{kTileSide, kTileSide});
    tiles->SetChildAlign(DT_LEFT);
    tiles->SetVisible(m_imagesShown && !m_data.thumbnails.empty() && !m_data.categoryRow);
    m_tileLayout = body->Add(std::move(tiles));
    BuildTiles();
    // A tooltip callback set before the build reaches the labels only here, since
    // ApplyCustomToolTip skips null labels.
    if (m_toolTipCallback) {
        ApplyCustomToolTip();
    }
    // One addition to the row: the controls above were made outside the window's tree.
    m_body = Add(std::move(body));
    // Widths are measured at the next SetPos, once the body is in the manager's tree.
    m_widthsPending = true;
}

// Tiles of the hotkey and global search lists get no click handler and no hand cursor.
bool CFaqListItemUI::TilesClickable() const {
    return m_data.listKind != kFaqListHotkey && m_data.listKind != kFaqListGlobalSearch;
}

// Each tile's tag is its index, which the click message reports. An image of unknown size is shown
// whole at 64 wide. A single landscape image is scaled to cover 64x64: 200x100 gives scale
// max(0.32, 0.64) = 0.64 and width 128, and the layout's item size widens to match. Everything
// else shows its centred square.
void CFaqListItemUI::BuildTiles() {
    const int count = static_cast<int>(m_data.thumbnails.size());
    for (int i = 0; i < count; ++i) {
        const std::u16string& path = m_data.thumbnails[static_cast<size_t>(i)];
        auto tile = std::make_unique<CLabelUI>();
        tile->SetTag(static_cast<UINT_PTR>(i));
        tile->SetFixedHeight(kTileSide);
        if (TilesClickable()) {
            tile->SetCursor(UICursor::Hand);
            tile->OnEvent += [this](TEventUI& event) { return OnImageTileEvent(event); };
        }
        const ImageSize size = GetImageSize(path);
        if (size.width <= 0 || size.height <= 0) {
            tile->SetFixedWidth(kTileSide);
            tile->SetBkImage(path);
        } else if (count == 1 && size.width > size.height) {
            const double scale = std::max(double(kTileSide) / size.width, double(kTileSide) / size.height);
            const int width = static_cast<int>(std::trunc(size.width * scale));
            tile->SetFixedWidth(width);
            tile->SetBkImage(path);
            m_tileLayout->SetItemSize(SIZE{width, kTileSide});
        } else {
            tile->SetFixedWidth(kTileSide);
            tile->SetBkImage(u"file='" + path + u"' source=" + CenteredSquareSource(size.width, size.height));
        }
        m_tileLayout->Add(std::move(tile));
    }
}

// A press posts the tile index with the list of paths stripped of the thumbnail prefix. A double
// click posts -1 with no list.
bool CFaqListItemUI::OnImageTileEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && event.pSender) {
        std::vector<std::u16string> images;
        images.reserve(m_data.thumbnails.size());
        for (const std::u16string& path : m_data.thumbnails) {
            images.push_back(StripThumbnailPrefix(path));
        }
        if (m_ownerWindow) {
            PostMessage(m_ownerWindow, WM_FAQ_IMAGE_CLICK, 0, static_cast<LPARAM>(event.pSender->GetTag()),
                        MakeMessageData(std::move(images)));
        }
    } else if (event.Type == UIEVENT_DBLCLICK) {
        Post(WM_FAQ_IMAGE_CLICK, 0, -1);
    }
    // The row takes the event on: a press still selects it.
    return true;
}

// The flag is kept even before CreateItem so the build uses it. The row height is the header alone
// or the header plus the tile area.
void CFaqListItemUI::ShowImages(bool show) {
    m_imagesShown = show;
    if (!m_created) {
        return;
    }
    const bool shown = show && !m_data.thumbnails.empty() && !m_data.categoryRow;
    SetFixedHeight(shown ? m_headerHeight + m_tileAreaHeight : m_headerHeight);
    if (m_tileLayout) {
        m_tileLayout->SetVisible(shown);
    }
}

// Ignored for category rows and rows not created; the flag is kept for a later build, and the
// button and spacer swap.
void CFaqListItemUI::ShowSendButton(bool show) {
    if (m_data.categoryRow || !m_created) {
        return;
    }
    m_sendShown = show;
    if (m_sendButton && m_spacer) {
        m_sendButton->SetVisible(show);
        m_spacer->SetVisible(!show);
    }
}

// Older systems (win10lesser) get the text glyphs instead of the icon glyphs.
void CFaqListItemUI::SetFolded(bool folded) {
    m_data.folded = folded;
    if (m_arrowButton) {
        const bool older = GlobalData::GetInstance().systemConf.win10lesser;
        m_arrowButton->SetText(folded ? (older ? kGlyphExpandText : kGlyphExpand)
                                      : (older ? kGlyphCollapseText : kGlyphCollapse));
    }
}

// Kept in the data so UpdateLayout can apply it again.
void CFaqListItemUI::SetPosition(int position) {
    m_data.position = position;
    m_positionText = FormatPositionText(position, m_data.id);
    // A row not built yet takes the text when it is.
    if (m_positionLabel) {
        m_positionLabel->SetText(m_positionText);
        NeedWidths();
    }
}

void CFaqListItemUI::NeedWidths() {
    m_widthsPending = true;
    NeedUpdate();
}

// Text extent plus text padding, brought back to 100 % with ScaleFromDpi. It is 0 without a label,
// without a manager or with empty text.
int CFaqListItemUI::MeasureLabelWidth(CLabelUI* label) const {
    if (!label || !m_manager || label->GetText().empty()) {
        return 0;
    }
    const RECT padding = label->GetTextPadding();
    const int pixels = label->GetTextExtent().cx + padding.left + padding.right;
    return GlobalData::GetInstance().ScaleFromDpi(pixels);
}

// Both calls mark the widths for measuring again.
void CFaqListItemUI::UpdateLayout() {
    SetPosition(m_data.position);
    SetHotkeyText(m_data.hotkeyText, m_data.hotkeyValue);
}

void CFaqListItemUI::SetPos(RECT rc, bool needInvalidate) {
    // The controls are built, and the texts measured, when the row is laid out: rows of a long list
    // that are never scrolled into view hold no controls and measure nothing.
    BuildChildren();
    if (m_widthsPending && m_manager) {
        ApplyWidths();
    }
    CListContainerElementUI::SetPos(rc, needInvalidate);
}

// Each label's fixed width is cleared before measuring and set afterwards. A hidden position label
// counts 0 toward the space left. Example: width 400, position 30 and button 25 leave 345; a
// question measuring 250 gives q 251. With keywordviewlimit it becomes min(251, 172) = 172;
// without it, it stays 251 because it is below 345. A non-empty question gets at least 25; a row
// without one keeps q at 1.
void CFaqListItemUI::ApplyWidths() {
    m_widthsPending = false;
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    int positionWidth = 0;
    if (m_positionLabel) {
        m_positionLabel->SetFixedWidth(0);
        positionWidth = MeasureLabelWidth(m_positionLabel);
        m_positionLabel->SetFixedWidth(positionWidth);
        if (!m_positionLabel->IsOwnVisible()) {
            positionWidth = 0;
        }
    }
    const int available = m_data.width - positionWidth - m_buttonSize;
    const bool hasQuestion = !m_data.question.empty();
    int q = 1;
    if (m_questionLabel && hasQuestion) {
        m_questionLabel->SetFixedWidth(0);
        q = MeasureLabelWidth(m_questionLabel) + 1;
    }
    if (setting.keywordviewlimit && available > 0) {
        q = std::min(q, available / 2);
    } else if (!setting.keywordviewlimit && available > 0 && q >= available) {
        q = available - 5;
    }
    if (m_questionLabel) {
        m_questionLabel->SetFixedWidth(q < 25 && hasQuestion ? 25 : q);
    }
    if (m_hotkeyLabel) {
        m_hotkeyLabel->SetFixedWidth(0);
        m_hotkeyLabel->SetFixedWidth(MeasureLabelWidth(m_hotkeyLabel) + 10);
    }
    // The floating hotkey badge sits over the end of the row: the answer stops short of it.
    if (m_answerLabel) {
        const bool badge = m_hotkeyLabel && m_hotkeyLabel->IsOwnVisible() && !m_hotkeyLabel->GetText().empty();
        m_answerLabel->SetPadding(RECT{0, 0, badge ? m_hotkeyLabel->GetFixedWidth() + 14 : 10, 0});
    }
}

// Ignored for category rows and rows not created. The data is stored so UpdateLayout and later
// builds use it.
void CFaqListItemUI::SetHotkeyText(const std::u16string& text, const std::u16string& value) {
    if (m_data.categoryRow || !m_created) {
        return;
    }
    m_data.hotkeyText = text;
    m_data.hotkeyValue = value;
    if (m_hotkeyLabel) {
        m_hotkeyLabel->SetText(text);
        m_hotkeyLabel->SetVisible(m_data.listKind == kFaqListHotkey || !text.empty());
        NeedWidths();
    }
}

// An empty image text changes nothing and keeps any earlier callback.
void CFaqListItemUI::SetCustomToolTip(IToolTipCallBack* callback, const std::u16string& images) {
    if (images.empty()) {
        return;
    }
    m_toolTipCallback = callback;
    m_toolTipImages = images;
    ApplyCustomToolTip();
}

// Only the position, question and answer labels get the custom tooltip; the hotkey badge and the
// tiles do not.
void CFaqListItemUI::ApplyCustomToolTip() {
    for (CLabelUI* label : {m_positionLabel, m_questionLabel, m_answerLabel}) {
        if (label) {
            label->SetToolTipCallback(m_toolTipCallback);
            label->SetUserToolTipXml(u"CustomToolTip.xml");
            label->SetUserToolTipImage(m_toolTipImages);
        }
    }
}

// Category rows show their selection through the background colour as well.
bool CFaqListItemUI::Select(bool select, bool sendNotify) {
    if (m_data.categoryRow) {
        SetBkColor(select ? kCategoryRowSelectedColor : kCategoryRowColor);
    }
    return CListContainerElementUI::Select(select, sendNotify);
}

bool CFaqListItemUI::SelectMulti(bool select) {
    if (m_data.categoryRow) {
        SetBkColor(select ? kCategoryRowSelectedColor : kCategoryRowColor);
    }
    return CListContainerElementUI::SelectMulti(select);
}

// Dropped when the row has no owner window.
void CFaqListItemUI::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_ownerWindow) {
        PostMessage(m_ownerWindow, message, wParam, lParam);
    }
}

// Ends a press or drag without sending DRAGEND and stops the ghost painting.
void CFaqListItemUI::EndDrag() {
    m_pressed = false;
    m_dragging = false;
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

// Enter and leave toggle the send button only for unselected rows with an id above 0 outside the
// hotkey list. Category and keyword search lists also post the hover with the mouse point.
void CFaqListItemUI::DoEvent(TEventUI& event) {
    const bool hotkeyList = m_data.listKind == kFaqListHotkey;
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE: {
        const bool enter = event.Type == UIEVENT_MOUSEENTER;
        if (!hotkeyList && !IsSelected() && m_data.id > 0) {
            ShowSendButton(enter);
        }
        if (m_data.listKind == kFaqListCategory || m_data.listKind == kFaqListKeywordSearch) {
            if (m_ownerWindow) {
                PostMessage(m_ownerWindow, WM_FAQ_HOVER, static_cast<WPARAM>(m_data.id), 0,
                            MakeMessageData(event.ptMouse));
            }
        }
        break;
    }
    // A press only arms a drag: it records the point, starts the ghost at the row's rectangle and
    // registers for post-paint.
    case UIEVENT_BUTTONDOWN:
        if (m_data.draggable && !hotkeyList && IsEnabled()) {
            m_pressed = true;
            m_dragging = false;
            m_pressPoint = m_lastPoint = event.ptMouse;
            m_ghost = m_rcItem;
            if (m_manager) {
                m_manager->AddPostPaint(this);
            }
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if (!m_pressed) {
            break;
        }
        if ((event.wKeyState & MK_LBUTTON) == 0) {
            m_dragging = false;
            break;
        }
        // The drag begins once the pointer moves vertically more than one line height from the
        // press point.
        if (!m_dragging && std::abs(event.ptMouse.y - m_pressPoint.y) > m_lineHeight) {
            m_dragging = true;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGBEGIN);
            }
        }
        // The ghost moves only in steps larger than 5 scaled pixels. The event is forwarded to the
        // parent, and the old and new ghost areas are invalidated together.
        if (m_dragging && std::abs(event.ptMouse.y - m_lastPoint.y) > GlobalData::GetInstance().ScaleToDpi(5)) {
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGGING);
            }
            const RECT old = m_ghost;
            m_ghost = RectOffset(m_ghost, 0, event.ptMouse.y - m_lastPoint.y);
            m_lastPoint = event.ptMouse;
            if (m_parent) {
                m_parent->DoEvent(event);
            }
            if (m_manager) {
                m_manager->Invalidate(RectUnion(old, m_ghost));
            }
        }
        // While pressed with the button held, moves never reach the base class.
        return;
    // DRAGEND is sent, and the drop point kept, only when a drag actually began.
    case UIEVENT_BUTTONUP: {
        const bool dragged = m_pressed && m_dragging;
        if (m_manager) {
            m_manager->RemovePostPaint(this);
        }
        m_pressed = false;
        if (dragged) {
            m_dropPoint = event.ptMouse;
            m_dragging = false;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGEND);
            }
        }
        m_dragging = false;
        break;
    }
    case UIEVENT_KILLFOCUS:
        m_pressed = false;
        break;
    // lParam is 1 for a category row and 0 otherwise.
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled() && !hotkeyList) {
            Post(WM_FAQ_MENU, static_cast<WPARAM>(m_data.id), m_data.categoryRow ? 1 : 0);
        }
        break;
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && !m_data.categoryRow) {
            // lParam is the list kind, but 0 in the hotkey list.
            Post(WM_FAQ_DOUBLE_CLICK, static_cast<WPARAM>(m_data.id), hotkeyList ? 0 : m_data.listKind);
        }
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

// Budget is 10 characters in cateMode 2, else 20. With budget 20 and "01. " (4), an 18-character
// question gives 22 > 20, so 13 characters are kept plus "..." and no answer. A 10-character
// question fits, and the answer is the preview after its first blank line. For a 12-character
// answer, 26 > 20, so max(1, 20-10-4-3) = 3 characters are kept plus "...".
std::u16string CFaqListItemUI::GhostText() const {
    const int budget = ConfigManager::GetInstance().GetSystemSetting().cateMode == 2 ? 10 : 20;
    const std::u16string question = ShowsMarkup(m_data.listKind) ? StripMarkup(m_data.question) : m_data.question;
    const int p = static_cast<int>(m_positionText.size());
    const int q = static_cast<int>(question.size());
    std::u16string text = u"{v center}      " + m_positionText;
    if (q + p > budget) {
        const int keep = std::max(0, budget - p - 3);
        text += u"   {c #3a84ff}" + EscapeMarkup(question.substr(0, static_cast<size_t>(keep))) + u"...{/c}   ";
        return text;
    }
    text += u"   {c #3a84ff}" + EscapeMarkup(question) + u"{/c}   ";
    std::u16string answer;
    const std::u16string toolTip = ToolTipText();
    const size_t split = toolTip.find(u"\n\n");
    if (split != std::u16string::npos) {
        answer = OneLine(toolTip.substr(split + 2));
    }
    const int a = static_cast<int>(answer.size());
    if (q + a + p > budget) {
        const int keep = std::max(1, budget - q - p - 3);
        text += EscapeMarkup(answer.substr(0, static_cast<size_t>(keep))) + u"...";
    } else {
        text += EscapeMarkup(answer);
    }
    return text;
}

// Drawn only while dragging. The ghost is pushed back inside the parent's rectangle with its
// height kept, and painting is clipped to the paint area within the ghost. The text is shifted
// down 4 scaled pixels in the question's font, or -1 without a question label.
void CFaqListItemUI::DoPostPaint(HDC hDC, const RECT& rcPaint) {
    if (!m_dragging || !m_manager) {
        return;
    }
    RECT ghost = m_ghost;
    if (m_parent) {
        const RECT& bounds = m_parent->GetPos();
        const int height = ghost.bottom - ghost.top;
        if (ghost.top < bounds.top) {
            ghost = RECT{ghost.left, bounds.top, ghost.right, bounds.top + height};
        }
        if (ghost.bottom > bounds.bottom) {
            ghost = RECT{ghost.left, bounds.bottom - height, ghost.right, bounds.bottom};
        }
    }
    CRenderClip clip(hDC, RectIntersect(rcPaint, ghost));
    CRenderEngine::DrawColor(hDC, ghost, kGhostColor);
    RECT text = RectOffset(ghost, 0, Scale(4));
    const int font = m_questionLabel ? m_questionLabel->GetFont() : -1;
    CRenderEngine::DrawHtmlText(hDC, m_manager, text, GhostText(), 0xFF384256, font,
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}
