/*
 * Dialog that adds or modifies a reply: its category, question, rich answer with inline images and
 * emoji, colour and attached files. Images are tracked by m_imageKeys, the answer's object keys in
 * order (thumbnail paths), and m_imageMap, which maps each key to a local source path or a stored
 * path. Save encodes the answer and returns early when nothing changed. Otherwise it records the
 * m_saved* values and uploads each still-local image in turn through m_steps, which reports with
 * WM_FAQ_UPLOAD_IMG_OK/NG. SubmitFaq then queues the edit, answered by WM_ADDFAQ_/WM_MODFAQ_ OK or
 * NG. Screenshots and thumbnails made here are listed in m_tempFiles and removed on destruction.
 */
#include "editors/AddFaqItemWnd.h"

#include "editors/AddFaqSourceWnds.h"
#include "media/MediaThumbnail.h"

#include "chatapp/ClipboardUtils.h"
#include "data/DocumentConf.h"
#include "data/FaqConf.h"
#include "data/KnowledgeNode.h"
#include "editors/EditorMessages.h"
#include "editors/EmojiWnd.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/ModelRecords.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "media/ImageUtils.h"
#include "media/WorkFiles.h"
#include "platform/desktop/Clipboard.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Shell.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/ObjectStorage.h"
#include "service/TaskReplies.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr std::u16string_view kDefaultStatus = kReplyDefaultStatus;
constexpr std::u16string_view kTooManyImages = kReplyTooManyImages;
// Sits between a parent's name and a sub-category's name in a combo row. AddComboEntry looks for
// it when shortening a row.
constexpr std::u16string_view kComboSeparator = u"\u3000▶\u3000";
// Menu command ids of the parameter menu; WM_COMMAND checks for them.
constexpr UINT kInsertDateCommand = 2038;
constexpr UINT kInsertTimeCommand = 2039;
constexpr int kComboRowHeight = 25;
// The category row's height, which the window loses in modify mode because the row is hidden
// there.
constexpr int kCategoryRowHeight = 60;
constexpr ARGB kStatusGrey = 0xFF999999;
constexpr ARGB kStatusRed = 0xFFFF0000;

// The colour of the reply added last, offered to the next new reply (life of the process).
std::u16string& LastAddedColor() {
    // Shared by every editor window in the process, and empty until the first successful add.
    static std::u16string color;
    return color;
}

// Builds the numbers in the colour button names color1 to color9.
std::u16string Decimal(int64_t value) {
    return Utf8ToUtf16(std::to_string(value));
}

// Trims only ASCII spaces.
std::u16string TrimBlanks(std::u16string_view text) {
    return TrimW(text, u" ");
}

// With limit 15, a 20-unit name becomes its first 15 units plus "...", 18 units in all.
std::u16string CutWithDots(std::u16string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::u16string(text);
    }
    return std::u16string(text.substr(0, limit)) + u"...";
}

void ShowBox(HWND owner, std::u16string_view text, UINT icon) {
    ShowMessageBox(owner, text, kProductCaption, icon | MB_SYSTEMMODAL);
}

} // namespace

// Builds modify-mode fields from a stored reply. The reply's Type becomes the scope, its ParentId
// the category, and its media is read into the attachments.
AddFaqItemFields FieldsOfReply(const KnowledgeNode& reply) {
    AddFaqItemFields fields;
    fields.addMode = false;
    fields.replyId = reply.Id;
    fields.scope = reply.Type;
    fields.categoryId = reply.ParentId;
    fields.groupId = reply.GroupId;
    fields.questionAtOpen = reply.Question;
    fields.answerAtOpen = reply.AnswerOrName;
    fields.colorAtOpen = reply.QuestionColor;
    fields.imageListAtOpen = reply.Image;
    ReadAttachmentsAtOpen(reply.Media, fields);
    return fields;
}

// Default steps exist from construction, so m_steps is never null. InitWindow replaces them once
// the window handle exists.
CAddFaqItemWnd::CAddFaqItemWnd(AddFaqItemFields fields, EditorServices services)
    : m_fields(std::move(fields)), m_services(std::move(services)),
      m_steps(std::make_unique<ImageUploadSteps>(ImageUploadSteps::Options{})) {}

CAddFaqItemWnd::~CAddFaqItemWnd() {
    // m_emojiWnd is cleared before the popup is told to close. The post is skipped if the popup's
    // window is already gone.
    if (m_emojiWnd) {
        const HWND popup = m_emojiWnd->GetHWND();
        m_emojiWnd = nullptr;
        if (::IsWindow(popup)) {
            ::PostMessage(popup, WM_CLOSE, 0, 0);
        }
    }
    // Removes the screenshots and thumbnails this window made.
    for (const std::u16string& file : m_tempFiles) {
        RemoveFileQuietly(file);
    }
}

const char* CAddFaqItemWnd::LogPrefix() const {
    return m_fields.addMode ? "(Add Faq Wnd) RECV MESSAGE : " : "(Mod Faq Wnd) RECV MESSAGE : ";
}

void CAddFaqItemWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // The steps answer to this window, which exists only now.
    m_steps = std::make_unique<ImageUploadSteps>(ImageUploadSteps::Options{
        .window = m_hWnd, .queueTask = m_services.queueTask, .checkFailedText = u"图片检查失败", .recompress = true});

    GlobalData& data = GlobalData::GetInstance();
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_combo = m_pm.FindControl<CComboUI>(u"faqcatecombo");
    m_question = m_pm.FindControl<CEditUI>(u"faqquestionedit");
    m_answer = m_pm.FindControl<CRichEditUI>(u"faqansweredit");
    m_saveBtn = m_pm.FindControl<CButtonUI>(u"saveFaqItemBtn");

    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(kTitleNewFaq);
    }
    // Replaces the generic caption with one naming the category path.
    if (!m_fields.addMode) {
        SetTitle();
    }
    int labelScope = m_fields.scope;
    // The label names the scope of the category itself when that category is found.
    if (m_fields.categoryId >= 1) {
        if (const KnowledgeNode* category = data.faqConf.FindCategory(m_fields.categoryId)) {
            labelScope = category->Type;
        }
    }
    if (auto* label = m_pm.FindControl<CLabelUI>(u"faqcatelabel")) {
        const std::u16string name = GetScopeName(labelScope, false);
        if (!name.empty()) {
            label->SetText(u"请选择" + name + u"分类");
        }
    }
    // The height freed by hiding the department label. Add mode later takes it off the window
    // height.
    int unusedGroupLine = 0;
    if (auto* group = m_pm.FindControl<CLabelUI>(u"faqgrouplabel")) {
        group->SetText(u"");
        // A department name is shown only for group scope with edit:group permission, cut to 30
        // units.
        if (m_fields.scope == 3 && m_fields.groupId > 0 && !data.LacksPermission(m_fields.groupId, "edit:group")) {
            const std::u16string name = data.GetUserGroupName(m_fields.groupId);
            if (!name.empty()) {
                group->SetText(u"部门名称：" + CutWithDots(name, 30));
            }
        }
        // Without a department the category row is the combo alone.
        CControlUI* categoryRow = m_pm.FindControl(u"category_layout");
        // Applies only in add mode, because modify mode hides the whole row.
        if (group->GetText().empty() && categoryRow && m_fields.addMode) {
            unusedGroupLine = group->GetFixedHeight();
            group->SetVisible(false);
            const int rowHeight = categoryRow->GetFixedHeight() - unusedGroupLine;
            categoryRow->SetFixedHeight(data.adaptDpi ? data.ScaleFromDpi(rowHeight) : rowHeight);
        }
    }
    SetStatus(kDefaultStatus, false);

    BindClick(m_pm, u"saveFaqItemBtn", [this] { Save(false); });
    BindClick(m_pm, u"saveFaqItemNewBtn", [this] { Save(true); });
    BindClick(m_pm, u"cancelFaqItemBtn", [this] { Close(2); });
    BindClick(m_pm, u"segmentbtn", [this] { InsertMark(u"#分段#"); });
    BindClick(m_pm, u"emojibtn", [this] { OnEmojiButton(); });
    // Opens the date and time menu just below the button: window left plus button left, and window
    // top plus button bottom plus 2. Its choices come back as WM_COMMAND.
    BindClick(m_pm, u"parambtn", [this] {
        CControlUI* button = m_pm.FindControl(u"parambtn");
        PopupMenu menu;
        AppendMenu(menu, MF_STRING, kInsertDateCommand, u"插入当前日期");
        AppendMenu(menu, MF_STRING, kInsertTimeCommand, u"插入当前时间");
        RECT window{};
        ::GetWindowRect(m_hWnd, &window);
        const RECT pos = button ? button->GetPos() : RECT{};
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, window.left + pos.left, window.top + pos.bottom + 2, m_hWnd);
    });
    // Posted rather than handled here, so the click returns first. For the file messages, wParam
    // tells the button: 0 file, 1 video, 2 audio.
    BindClick(m_pm, u"imagebtn", [this] { ::PostMessage(m_hWnd, WM_INSERT_IMAGE, 0, 0); });
    BindClick(m_pm, u"filebtn", [this] { ::PostMessage(m_hWnd, WM_INSERT_FILE, 0, 0); });
    BindClick(m_pm, u"videobtn", [this] { ::PostMessage(m_hWnd, WM_INSERT_FILE, 1, 0); });
    BindClick(m_pm, u"audiobtn", [this] { ::PostMessage(m_hWnd, WM_INSERT_FILE, 2, 0); });
    BindClick(m_pm, u"mediahelp", [] { ShellOpenTarget(Utf16ToUtf8(WebSiteUrl(u"/article/parlavox-yunwendang.html"))); });
    // Save-and-new exists only when adding.
    if (CControlUI* saveNew = m_pm.FindControl(u"saveFaqItemNewBtn")) {
        saveNew->SetVisible(m_fields.addMode);
    }

    if (m_answer) {
        // Kept at 100 %: the setter scales it again.
        m_answerBaseHeight =
            data.adaptDpi ? data.ScaleFromDpi(m_answer->GetFixedHeight()) : m_answer->GetFixedHeight();
        // Pastes into the answer go through PasteIntoAnswer, which handles files and pictures on
        // the clipboard.
        m_answer->pasteFilter = [this] { return PasteIntoAnswer(); };
    }
    if (m_combo) {
        m_combo->SetTextStyle(m_combo->GetTextStyle() | DT_NOPREFIX);
    }
    // The category can be chosen only when adding.
    if (CControlUI* categoryRow = m_pm.FindControl(u"category_layout")) {
        categoryRow->SetVisible(m_fields.addMode);
    }
    // The window's own size: the paint manager learns its client size only at the first layout.
    RECT bounds{};
    ::GetWindowRect(m_hWnd, &bounds);
    m_windowWidth = bounds.right - bounds.left;
    m_windowHeight = bounds.bottom - bounds.top;
    // Modify mode takes off the hidden category row at the current DPI. Add mode takes off only
    // the unused department line.
    if (!m_fields.addMode) {
        m_windowHeight -= data.adaptDpi ? data.ScaleToDpi(kCategoryRowHeight) : kCategoryRowHeight;
    } else {
        m_windowHeight -= unusedGroupLine;
    }

    if (m_question && !m_fields.questionAtOpen.empty()) {
        m_question->SetText(m_fields.questionAtOpen);
    }
    // The answer's image objects use the local thumbnail path as their key, and the map leads back
    // to the stored path. Save keeps stored paths as they are and uploads only local ones.
    m_imageKeys.clear();
    m_imageMap.clear();
    for (const std::u16string& stored : SplitImageList(m_fields.imageListAtOpen)) {
        const std::u16string key = LocalThumbnailPathOf(stored);
        m_imageMap[key] = stored;
        m_imageKeys.push_back(key);
    }
    // Save compares the key count against this to see whether images were added or removed.
    m_imageCountAtOpen = static_cast<int>(m_imageKeys.size());
    // The stored answer is decoded with LF line ends, and its image marks become objects found
    // through the keys.
    FixEmojiText(ToLfLineEnds(m_fields.answerAtOpen), m_imageKeys);

    FillCategoryCombo();
    // A categoryId of -1 asks for the first row.
    if (m_fields.categoryId == -1 && m_combo && m_combo->GetCount() > 0) {
        m_combo->SelectItem(0, false, false);
    }
    // Buttons missing from the skin are skipped, so m_colorButtons may hold fewer than nine.
    for (int i = 1; i <= 9; ++i) {
        if (auto* button = m_pm.FindControl<CButtonUI>(u"color" + Decimal(i))) {
            m_colorButtons.push_back(button);
            button->OnNotify += [this, button](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    MarkColor(button);
                }
                return true;
            };
        }
    }
    SelectInitialColor();

    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    // Resizes only when the height changed: always in modify mode, and in add mode only when the
    // department line was hidden.
    if (!m_fields.addMode || unusedGroupLine > 0) {
        ResizeClient(m_windowWidth, m_windowHeight);
    }
    m_fileList = m_pm.FindControl<CListUI>(u"file_list");
    // The attachments from opening are listed again from an empty list.
    ClearAttachments();
    for (const DocumentInfo& attachment : m_fields.attachmentsAtOpen) {
        AddAttachment(attachment.AbsolutePath, attachment.ServerType);
    }
    SetFileListHeight();
    if (m_question) {
        m_question->SetFocus();
    }
}

void CAddFaqItemWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CAddFaqItemWnd::SetTitle() {
    const GlobalData& data = GlobalData::GetInstance();
    std::u16string title;
    if (const KnowledgeNode* category = data.faqConf.FindCategory(m_fields.categoryId)) {
        std::u16string parentPart;
        bool parentMissing = false;
        if (category->ParentId > 0) {
            if (const KnowledgeNode* parent = data.faqConf.FindCategory(category->ParentId)) {
                parentPart = CutWithDots(parent->AnswerOrName, 15) + u" \\ ";
            } else {
                parentMissing = true;
            }
        }
        if (!parentMissing) {
            title = u"修改 " + GetScopeName(category->Type, true) + u" \\ " + parentPart +
                    CutWithDots(category->AnswerOrName, 15) + u" 下的话术";
        }
    }
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(title.empty() ? kTitleModFaq : std::u16string_view(title));
    }
}

// A row longer than 44 units shows its full text as a tooltip. When the separator comes after unit
// 34, the parent part is cut to 20 units plus "...". Then anything still over 44 units is cut to
// 44 plus "...". For example, a 40-unit parent, the 3-unit separator and a 10-unit name give 53
// units, shortened to 20 + 3 + 13 = 36.
void CAddFaqItemWnd::AddComboEntry(std::u16string_view text, int id) {
    std::u16string shown(text);
    std::u16string tooltip;
    if (text.size() > 44) {
        tooltip = text;
        const size_t separator = text.find(kComboSeparator);
        if (separator != std::u16string_view::npos && separator > 34) {
            shown = std::u16string(text.substr(0, 20)) + u"..." + std::u16string(text.substr(separator));
        }
        if (shown.size() > 44) {
            shown = shown.substr(0, 44) + u"...";
        }
    }
    m_combo->AddItem(shown, static_cast<UINT_PTR>(id), tooltip, kComboRowHeight);
}

// Does nothing without a positive, known category. The scope is reset to that category's type.
// Every top-level category of the scope is listed, each followed by its sub-categories as "top ▶
// sub". Group scope lists only this group's categories, and the row of m_fields.categoryId is
// selected.
void CAddFaqItemWnd::FillCategoryCombo() {
    const GlobalData& data = GlobalData::GetInstance();
    if (!m_combo || m_fields.categoryId <= 0) {
        return;
    }
    const KnowledgeNode* category = data.faqConf.FindCategory(m_fields.categoryId);
    if (!category) {
        return;
    }
    m_fields.scope = category->Type;
    const KnowledgeNode* root = data.faqConf.RootOf(m_fields.scope);
    if (!root) {
        return;
    }
    int selected = -1;
    for (const auto& top : root->SubCates) {
        if (m_fields.scope == 3 && top->GroupId != m_fields.groupId) {
            continue;
        }
        AddComboEntry(top->AnswerOrName, top->Id);
        if (top->Id == m_fields.categoryId) {
            selected = m_combo->GetCount() - 1;
        }
        for (const auto& sub : top->SubCates) {
            AddComboEntry(top->AnswerOrName + std::u16string(kComboSeparator) + sub->AnswerOrName, sub->Id);
            if (sub->Id == m_fields.categoryId) {
                selected = m_combo->GetCount() - 1;
            }
        }
    }
    if (selected >= 0) {
        m_combo->SelectItem(selected, false, false);
    }
}

// The foreground tick image marks the selection, and GetSelectedColor reads it back. The first
// button uses its own tick image.
void CAddFaqItemWnd::MarkColor(CButtonUI* chosen) {
    for (size_t i = 0; i < m_colorButtons.size(); ++i) {
        CButtonUI* button = m_colorButtons[i];
        if (button != chosen) {
            button->SetForeImage(u"");
        } else {
            button->SetForeImage(i == 0 ? u"file='image/selected_16_blue.png' dest='4,4,20,20'"
                                        : u"file='image/selected_16.png' dest='4,4,20,20'");
        }
    }
}

// Tries the colour from opening first. Failing that, add mode tries the last added colour and
// modify mode its default value. If that matches no button's user data, a second value is tried.
// If neither matches, no button is marked.
void CAddFaqItemWnd::SelectInitialColor() {
    std::u16string color = m_fields.colorAtOpen;
    if (color.empty()) {
        color = m_fields.addMode ? LastAddedColor() : u"3A84FF";
    }
    for (const std::u16string& wanted : {color, std::u16string(m_fields.addMode ? u"FFFFFF" : u"3A84FF")}) {
        for (CButtonUI* button : m_colorButtons) {
            if (button->GetUserData() == wanted) {
                MarkColor(button);
                return;
            }
        }
    }
}

std::u16string CAddFaqItemWnd::GetSelectedColor() const {
    for (CButtonUI* button : m_colorButtons) {
        // A button with a foreground image is the marked one.
        if (!button->GetForeImage().empty()) {
            return button->GetUserData();
        }
    }
    // A stored colour that no button offers (an older palette's, another client's) stays as it
    // is unless the agent picks one: a change of the question must not recolour the reply.
    if (!m_fields.addMode) {
        return m_fields.colorAtOpen;
    }
    // Add mode with nothing marked uses the first button's colour, or empty when there are no
    // buttons.
    return m_colorButtons.empty() ? std::u16string() : m_colorButtons.front()->GetUserData();
}

void CAddFaqItemWnd::SetStatus(std::u16string_view text, bool error) {
    if (m_status) {
        m_status->SetText(text);
        m_status->SetTextColor(error ? kStatusRed : kStatusGrey);
        // Text over 30 units also becomes the tooltip.
        m_status->SetToolTip(text.size() > 30 ? text : std::u16string_view());
    }
    // An error both turns the status red and shows a system-modal box.
    if (error) {
        ShowBox(m_hWnd, text, MB_ICONERROR);
    }
}

void CAddFaqItemWnd::SetBusy(bool busy) {
    if (m_saveBtn) {
        m_saveBtn->SetText(busy ? u"提交中" : u"保存");
    }
    EnableBody(!busy);
}

EncodedAnswer CAddFaqItemWnd::GetAnswerText() const {
    if (!m_answer) {
        Logger::GetInstance().Warn("save rich ole, NG");
        return {};
    }
    // Encodes the answer's segments into text with image marks, plus the keys of its image objects
    // in order.
    return EncodeAnswer(m_answer->GetSegments());
}

void CAddFaqItemWnd::FixEmojiText(std::u16string_view answer, const std::vector<std::u16string>& keys) {
    if (!m_answer) {
        return;
    }
    // Rebuilds the answer in order at the caret: image segments become objects and text is
    // inserted as it comes.
    for (const RichEditSegment& segment : DecodeAnswer(answer, keys)) {
        if (segment.isImage) {
            InsertImageObject(segment.imagePath, segment.objectId, segment.objectKind);
        } else {
            m_answer->ReplaceSel(segment.text, false);
        }
    }
}

bool CAddFaqItemWnd::InsertImageObject(const std::u16string& file, int id, int kind) {
    if (!m_answer) {
        Logger::GetInstance().Warn("get rich ole, NG");
        return false;
    }
    int width = 0;
    int height = 0;
    // The object's width and height come from AnswerObjectSize, according to the file and the
    // object kind.
    AnswerObjectSize(file, kind, width, height);
    // A picture not on this computer yet keeps its place (and its key) behind a stand-in picture,
    // so that saving never drops it from the reply.
    const bool ok = m_answer->InsertObject(file, id, kind, width, height, u"image/file_image.png");
    Logger::GetInstance().Info(ok ? "get rich ole, OK" : "get rich ole, NG");
    return ok;
}

void CAddFaqItemWnd::InsertMark(std::u16string_view mark) {
    if (m_answer) {
        m_answer->ReplaceSel(mark, true);
        m_answer->SetFocus();
    }
}

// The popup is created once and reused. Each press places it with its right edge at the button's
// right edge and its bottom 6 pixels above the button's top, then brings it forward.
void CAddFaqItemWnd::OnEmojiButton() {
    CControlUI* button = m_pm.FindControl(u"emojibtn");
    if (!m_emojiWnd) {
        auto* popup = WindowImplBase::New<CEmojiWnd>(m_hWnd);
        // Made a top-most tool window from the start: a style changed on a shown window maps it
        // anew on X, and the window manager may then leave it without the focus.
        if (!popup->Create(nullptr, kTitleEmoji, kEmojiWndStyle, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
            return;
        }
        m_emojiWnd = popup;
    }
    RECT editor{};
    ::GetWindowRect(m_hWnd, &editor);
    RECT popupRect{};
    ::GetWindowRect(m_emojiWnd->GetHWND(), &popupRect);
    const RECT pos = button ? button->GetPos() : RECT{};
    const int width = popupRect.right - popupRect.left;
    const int height = popupRect.bottom - popupRect.top;
    ::SetWindowPos(m_emojiWnd->GetHWND(), HWND_TOPMOST, editor.left + pos.right - width, editor.top + pos.top - height - 6,
                   0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(m_emojiWnd->GetHWND());
}

// Reads the clipboard in this order: dropped files, then CF_BITMAP data, then a DIB. The clipboard
// is closed before any file work. Returns false when the clipboard cannot be opened or holds none
// of these.
bool CAddFaqItemWnd::PasteIntoAnswer() {
    std::optional<std::string> files;
    std::optional<std::string> png;
    std::optional<std::string> dib;
    if (!ClipboardOpen()) {
        return false;
    }
    files = ClipboardGetData(CF_HDROP);
    if (!files) {
        png = ClipboardGetData(CF_BITMAP);
        if (!png) {
            dib = ClipboardGetData(CF_DIB);
        }
    }
    ClipboardClose();
    if (files) {
        std::vector<std::u16string> images;
        for (const std::u16string& path : PathsOfDropFiles(*files)) {
            // Only image files whose paths are at most 260 units are kept.
            if (path.size() <= 260 && IsImageFile(path)) {
                images.push_back(path);
            }
        }
        InsertPastedImages(images);
        // A file drop counts as handled even when none of its files is an image.
        return true;
    }
    if (!png && !dib) {
        return false;
    }
    const GlobalData& data = GlobalData::GetInstance();
    // The screenshot's name comes from the signed account and the current time, in the configured
    // temp folder.
    const std::u16string base = data.systemConf.GetTempPath() + u"screenshot_" +
                                Utf8ToUtf16(SignWithAppToken(Utf16ToAnsi(data.account) + GetUnixTimeText()));
    const std::u16string file = base + (png ? u".png" : u".bmp");
    RemoveFileQuietly(file);
    CreateDirectories(data.systemConf.GetTempPath());
    {
        // The inner block closes the stream before FileNotEmpty checks the file.
        std::ofstream out(ToFsPath(file), std::ios::binary);
        if (png) {
            out.write(png->data(), static_cast<std::streamsize>(png->size()));
        } else if (!dib->empty()) {
            // A DIB becomes a BMP file behind the 14-byte file header.
            const uint32_t total = static_cast<uint32_t>(dib->size() + 14);
            const uint32_t offset = 54;
            const char header[14] = {'B',
                                     'M',
                                     static_cast<char>(total & 0xFF),
                                     static_cast<char>((total >> 8) & 0xFF),
                                     static_cast<char>((total >> 16) & 0xFF),
                                     static_cast<char>((total >> 24) & 0xFF),
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<char>(offset),
                                     0,
                                     0,
                                     0};
            out.write(header, sizeof header);
            out.write(dib->data(), static_cast<std::streamsize>(dib->size()));
        }
    }
    std::u16string saved;
    if (FileNotEmpty(file)) {
        std::u16string compressed;
        // A result of 1 is success. A compressed copy at another path replaces the original, which
        // is removed.
        if (CompressUploadImage(file, compressed) == 1) {
            if (!compressed.empty() && compressed != file) {
                RemoveFileQuietly(file);
                saved = compressed;
            } else {
                saved = file;
            }
            // Listed so the destructor removes it.
            m_tempFiles.push_back(saved);
        } else {
            RemoveFileQuietly(file);
        }
    } else {
        RemoveFileQuietly(file);
    }
    if (!saved.empty()) {
        InsertPastedImages({saved});
    }
    return true;
}

void CAddFaqItemWnd::InsertPastedImages(const std::vector<std::u16string>& paths) {
    // Room is the image limit minus the images already in the answer. With three places left and
    // five paths, only the first three are tried.
    const size_t present = GetAnswerText().keys.size();
    const size_t room = present >= kMaxAnswerImages ? 0 : kMaxAnswerImages - present;
    for (size_t i = 0; i < paths.size() && i < room; ++i) {
        std::u16string thumbnail;
        // A path whose thumbnail cannot be made is skipped.
        if (CompressThumbnailImage(paths[i], thumbnail) > 1 || thumbnail.empty()) {
            continue;
        }
        // Listed for removal even when inserting it fails.
        m_tempFiles.push_back(thumbnail);
        if (InsertImageObject(thumbnail, -1, kAnswerObjectImage)) {
            // The key leads to the local source path until an upload replaces it with the stored
            // path.
            m_imageMap[thumbnail] = paths[i];
            m_imageKeys.push_back(thumbnail);
        }
    }
    // "#图10#" could not be read back: the agent hears of what was left out.
    if (paths.size() > room) {
        ShowBox(nullptr, kTooManyImages, MB_ICONINFORMATION);
    }
}

void CAddFaqItemWnd::Save(bool keepOpen) {
    m_keepOpen = keepOpen;
    m_localImageCount = 0;
    // A reply needs a category, and there is none to choose.
    if (!m_combo || m_combo->GetCount() == 0) {
        SetStatus(u"请先创建分类，再添加话术", true);
        return;
    }
    // The service splits "localId" at commas.
    for (const DocumentInfo& attachment : m_attachments) {
        // Cloud documents are exempt; only local paths are checked for commas.
        if (attachment.ServerType != DocumentInfo::kCloud && attachment.FilePath.find(u',') != std::u16string::npos) {
            SetStatus(u"不支持有特殊字符（比如逗号）的文件，请改名后再添加\n\n" + attachment.GetFileName(), true);
            return;
        }
    }
    SetStatus(kDefaultStatus, false);
    // The tag of the chosen row, or -1 when no row is chosen.
    const int category = m_combo->GetCurSel() >= 0 ? SelectedTag(m_combo) : -1;
    std::u16string fileList;
    bool localAttachment = false;
    // Attachment paths are joined with commas. localAttachment records whether any attachment is
    // not a cloud document.
    for (const DocumentInfo& attachment : m_attachments) {
        if (!fileList.empty()) {
            fileList += u",";
        }
        fileList += attachment.FilePath;
        localAttachment = localAttachment || attachment.ServerType != DocumentInfo::kCloud;
    }

    EncodedAnswer encoded = GetAnswerText();
    const std::u16string answer = ConvertToCrLf(TrimBlanks(encoded.text));
    // The keys are taken again from the answer, so deleted images drop out and the order matches
    // the text.
    m_imageKeys = std::move(encoded.keys);

    std::u16string imageList;
    m_uploadKey.clear();
    // Stored (non-local) paths are joined with "|||" into imageList. Local images are counted and
    // the first becomes m_uploadKey. An image refused earlier stops the save, naming its 1-based
    // position.
    for (size_t i = 0; i < m_imageKeys.size(); ++i) {
        const auto found = m_imageMap.find(m_imageKeys[i]);
        const std::u16string path = found == m_imageMap.end() ? std::u16string() : found->second;
        if (!IsLocalPath(path)) {
            if (!imageList.empty()) {
                imageList += u"|||";
            }
            imageList += path;
            continue;
        }
        if (m_steps->IsRefused(path)) {
            SetStatus(ImageUploadSteps::RefusedImageText(static_cast<int>(i) + 1), true);
            return;
        }
        if (m_uploadKey.empty()) {
            m_uploadKey = m_imageKeys[i];
        }
        ++m_localImageCount;
    }
    // An answer that is blank is accepted only when files are attached.
    if (m_attachments.empty() && IsAnswerBlank(answer)) {
        SetStatus(u"话术内容不能为空，请输入话术", true);
        if (m_answer) {
            m_answer->SetFocus();
        }
        return;
    }
    SetStatus(kDefaultStatus, false);
    const std::u16string question = TrimBlanks(m_question ? m_question->GetText() : std::u16string());
    const std::u16string color = GetSelectedColor();

    // The stored answer has LF line ends and the box's CR LF: compared as stored, an unchanged
    // answer of several lines would always count as changed.
    if (!m_fields.addMode && ToLfLineEnds(answer) == ToLfLineEnds(m_fields.answerAtOpen) &&
        question == m_fields.questionAtOpen && category == m_fields.categoryId &&
        imageList == m_fields.imageListAtOpen && color == m_fields.colorAtOpen &&
        static_cast<int>(m_imageKeys.size()) == m_imageCountAtOpen && m_localImageCount == 0 &&
        fileList == m_fields.fileListAtOpen) {
        // A modification that changes nothing closes with code 1 and sends no request.
        Close(1);
        return;
    }
    if (localAttachment) {
        // Only a notice; the save goes on.
        ShowBox(m_hWnd, u"话术里使用了本地文件，其它电脑上可能无法使用，推荐使用云文档", MB_ICONINFORMATION);
    }
    SetBusy(true);
    // Kept for SubmitFaq, which may run only after later upload messages.
    m_savedAnswer = ToLfLineEnds(answer);
    m_savedQuestion = question;
    m_savedColor = color;
    m_savedCategory = category;
    m_savedImageList = imageList;
    m_savedFileList = fileList;

    // With no local images, the reply is sent at once.
    if (m_uploadKey.empty()) {
        SubmitFaq();
        return;
    }
    // A refused upload policy ends the save and re-enables the window.
    const std::u16string policyError = GetUploadPolicy(kUploadPolicyImage);
    if (!policyError.empty()) {
        ShowBox(m_hWnd, policyError, MB_ICONERROR);
        SetBusy(false);
        return;
    }
    UploadNextImage();
}

// Computes the number of the image being sent as the local count at Save minus those still local,
// plus 1. With 3 local and 1 done, stillLocal is 2 and the text reads 2 of 3. The upload starts
// from the key's source path.
void CAddFaqItemWnd::UploadNextImage() {
    int stillLocal = 0;
    for (const std::u16string& key : m_imageKeys) {
        const auto found = m_imageMap.find(key);
        stillLocal += found != m_imageMap.end() && IsLocalPath(found->second) ? 1 : 0;
    }
    SetStatus(ImageUploadSteps::ProgressText(m_localImageCount - stillLocal + 1, m_localImageCount), false);
    m_steps->Start(m_imageMap[m_uploadKey]);
}

void CAddFaqItemWnd::OnImagePassed(const std::u16string& storedPath) {
    Logger::GetInstance().Info("image stored as " + Utf16ToUtf8(storedPath));
    // The picture's local copies under the stored path's names: lists and sends find them there.
    const std::u16string image = GetLocalImagePath(storedPath);
    const std::u16string thumbnail = LocalThumbnailPathOf(storedPath);
    // Each copy's folder is made before the copy, and a failed copy is only logged.
    CreateDirectories(GetParentFolder(image));
    CreateDirectories(GetParentFolder(thumbnail));
    if (!CopyIntoPlace(m_steps->FileSent(), image) || !CopyIntoPlace(m_uploadKey, thumbnail)) {
        Logger::GetInstance().Warn("the local copies of an uploaded image were not made");
    }
    // The key now leads to the stored path, so IsLocalPath no longer counts it.
    m_imageMap[m_uploadKey] = storedPath;
    m_uploadKey.clear();
    std::u16string imageList;
    // Rescans in answer order. The first still-local key becomes the next upload, and imageList
    // holds the stored paths before it. Once no key is local, imageList is complete.
    for (const std::u16string& key : m_imageKeys) {
        const std::u16string& path = m_imageMap[key];
        if (IsLocalPath(path)) {
            m_uploadKey = key;
            break;
        }
        if (!imageList.empty()) {
            imageList += u"|||";
        }
        imageList += path;
    }
    if (!m_uploadKey.empty()) {
        UploadNextImage();
        return;
    }
    m_savedImageList = imageList;
    // The category is taken again from the combo's current row before sending.
    if (m_combo && m_combo->GetCurSel() >= 0) {
        m_savedCategory = SelectedTag(m_combo);
    }
    SubmitFaq();
}

void CAddFaqItemWnd::OnImageFailed(const std::u16string& error) {
    const auto at = std::find(m_imageKeys.begin(), m_imageKeys.end(), m_uploadKey);
    // A 1-based position for the message, or -1 when the key is not in the list.
    const int position = at == m_imageKeys.end() ? -1 : static_cast<int>(at - m_imageKeys.begin()) + 1;
    // A content refusal is remembered by source path, so the next Save stops before uploading that
    // image again.
    if (ImageUploadSteps::IsContentRefusal(error)) {
        m_steps->AddRefused(m_imageMap[m_uploadKey]);
    }
    // Re-enabling the window lets the user remove the image or retry.
    SetBusy(false);
    SetStatus(ImageUploadSteps::FailureText(error, position), true);
}

void CAddFaqItemWnd::SubmitFaq() {
    const GlobalData& data = GlobalData::GetInstance();
    // Built from the values recorded by Save and OnImagePassed, not from the controls.
    std::map<std::string, std::string> fields{
        {"type", std::to_string(m_fields.scope)},
        {"categoryId", std::to_string(m_savedCategory)},
        {"getFlag", "1"},
        {"localId", Utf16ToUtf8(m_savedFileList)},
        {"answer", Utf16ToUtf8(m_savedAnswer)},
        {"question", Utf16ToUtf8(m_savedQuestion)},
        {"questionColor", Utf16ToUtf8(m_savedColor)},
        {"img", Utf16ToUtf8(m_savedImageList)},
    };
    if (m_fields.scope == 3 && !data.LacksPermission(m_fields.groupId, "edit:group")) {
        fields["ownerId"] = std::to_string(m_fields.groupId);
    }
    // Only a modification names the reply it changes.
    if (!m_fields.addMode) {
        fields["answerId"] = std::to_string(m_fields.replyId);
    }
    // after is sent only when positive, and OnSaved passes its presence on to the owner.
    if (m_fields.after > 0) {
        fields["after"] = std::to_string(m_fields.after);
    }
    // With no task queue nothing is sent, and the window is re-enabled.
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Add Faq Wnd) no task queue: nothing sent");
        SetBusy(false);
        return;
    }
    m_services.queueTask(MakeEditTask(m_fields.addMode ? 4 : 5, 1,
                                      m_fields.addMode ? kApiAnswerAdd : kApiAnswerUpdate, std::move(fields), m_hWnd));
}

// Clears the question, answer, images and attachments for the next reply. The colour and
// m_tempFiles are kept.
void CAddFaqItemWnd::ResetForNext() {
    SetBusy(false);
    if (m_answer) {
        m_answer->Clear();
    }
    if (m_question) {
        m_question->SetText(u"");
    }
    SetStatus(kDefaultStatus, false);
    m_imageKeys.clear();
    m_imageMap.clear();
    ClearAttachments();
    SetFileListHeight();
}

void CAddFaqItemWnd::OnSaved(UINT message, LPARAM lParam) {
    Logger& log = Logger::GetInstance();
    // Makes a thumbnail for each attachment: from the server path for cloud documents and from the
    // local path otherwise.
    for (const DocumentInfo& attachment : m_attachments) {
        CreateMediaThumbnail(attachment.ServerType == DocumentInfo::kCloud ? attachment.ServerPath : attachment.AbsolutePath,
                             attachment.AbsolutePath);
    }
    if (message == WM_ADDFAQ_OK) {
        // The next new reply is offered this colour.
        LastAddedColor() = m_savedColor;
        if (m_fields.owner) {
            log.Info("POST MSG : WM_ADDFAQ_OK (TO Faq Wnd)");
            ::PostMessage(m_fields.owner, WM_ADDFAQ_OK, m_fields.after > 0 ? 1 : 0, lParam);
        }
        if (m_keepOpen) {
            ResetForNext();
        } else {
            ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        }
        return;
    }
    // A modification always closes, passing the reply id to the owner.
    PassOnAndClose(m_hWnd, m_fields.owner, WM_MODFAQ_OK, static_cast<WPARAM>(m_fields.replyId));
}

LRESULT CAddFaqItemWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        // The upload steps see each message first, and a message they claim goes no further.
        if (m_steps->HandleMessage(uMsg, wParam)) {
            bHandled = TRUE;
            return 0;
        }
        switch (uMsg) {
        case WM_COMMAND:
            // Only the two parameter-menu commands are handled here; other commands go to the base
            // class.
            if (wParam == kInsertDateCommand || wParam == kInsertTimeCommand) {
                bHandled = TRUE;
                InsertMark(wParam == kInsertDateCommand ? u"#日期#" : u"#时间#");
                return 0;
            }
            break;
        case WM_ADDFAQ_OK:
        case WM_MODFAQ_OK:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + (uMsg == WM_ADDFAQ_OK ? "WM_ADDFAQ_OK" : "WM_MODFAQ_OK"));
            // The reply data is taken so it is released, then discarded.
            TakeMessageData<TaskReply>();
            OnSaved(uMsg, lParam);
            return 0;
        case WM_ADDFAQ_NG:
        case WM_MODFAQ_NG: {
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + (uMsg == WM_ADDFAQ_NG ? "WM_ADDFAQ_NG" : "WM_MODFAQ_NG"));
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            SetBusy(false);
            SetStatus(FormatOperationError(reply ? reply->message : std::u16string(),
                                           uMsg == WM_ADDFAQ_NG ? u"话术添加失败，请稍候再试" : u"话术修改失败，请稍候再试"),
                      true);
            return 0;
        }
        case WM_FAQ_UPLOAD_IMG_OK:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_FAQ_UPLOAD_IMG_OK");
            OnImagePassed(ImageUploadSteps::TakeResult());
            return 0;
        case WM_FAQ_UPLOAD_IMG_NG:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_FAQ_UPLOAD_IMG_NG");
            OnImageFailed(ImageUploadSteps::TakeResult());
            return 0;
        // Asks where a picture comes from. The answer comes back as WM_ADDFAQ_IMAGE, where wParam
        // 1 means the emoticon picker and anything else means choosing image files.
        case WM_INSERT_IMAGE:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_INSERT_IMAGE");
            RunAddFaqImageWnd(m_hWnd);
            return 0;
        case WM_ADDFAQ_IMAGE:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_ADDFAQ_IMAGE");
            if (wParam == 1) {
                OpenEmoticonPicker();
            } else {
                ChooseImages();
            }
            return 0;
        case WM_INSERT_FILE:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_INSERT_FILE");
            // Asks for the file source. The answer, WM_ADDFAQ_FILE, uses wParam 1 for
            // OpenDocumentPicker and anything else for ChooseFiles, with lParam passed on to both.
            RunAddFaqFileWnd(m_hWnd, static_cast<int>(wParam));
            return 0;
        case WM_ADDFAQ_FILE:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_ADDFAQ_FILE");
            if (wParam == 1) {
                OpenDocumentPicker(static_cast<int>(lParam));
            } else {
                ChooseFiles(static_cast<int>(lParam));
            }
            return 0;
        case WM_FAQ_FILE_DEL:
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_FAQ_FILE_DEL");
            RemoveAttachment(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_FAQ_EMOJI: {
            bHandled = TRUE;
            log.Info(std::string(LogPrefix()) + "WM_FAQ_EMOJI");
            const Emoji* emoji = GlobalData::GetInstance().FindEmoji(static_cast<int>(wParam));
            if (!emoji || !m_answer) {
                return 0;
            }
            // An emoji whose picture file exists is inserted as an object, and otherwise as its
            // code text.
            if (!emoji->filePath.empty() && FileExists(emoji->filePath)) {
                InsertImageObject(emoji->filePath, emoji->id, kAnswerObjectEmoji);
            } else {
                m_answer->ReplaceSel(emoji->code, true);
            }
            m_answer->SetFocus();
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CAddFaqItemWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns false when the service is not set or reports nothing missing. Otherwise it shows a
// system-modal error and returns true.
bool WarnIfImageEditorMissing(const EditorServices& services) {
    if (!services.imageSupportMissing || !services.imageSupportMissing()) {
        return false;
    }
    ShowMessageBox(nullptr, kMsgImageOleFailed, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
    return true;
}

int OpenAddFaqItemWnd(const AddFaqItemFields& fields, std::u16string_view title) {
    // A missing image editor ends the call with -1 before any window exists.
    if (WarnIfImageEditorMissing()) {
        return -1;
    }
    auto* window = WindowImplBase::New<CAddFaqItemWnd>(fields);
    // Unlike the category editor, this dialog is created without an owner window.
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
