/*
 * Builds the request a reply's dialog is opened with. ReplyDialogCaption picks the caption from
 * the message, and MakeReplyDialogRequest copies the reply's ids, scope and department, plus the
 * department the knowledge-base window shows. Only for the delete message does it add a question
 * that names the reply through DeletePreview.
 */
#include "kbwindow/ReplyDialogRequest.h"

#include "data/KnowledgeNode.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"

namespace {

// Count of UTF-16 units kept from a reply's preview before "..." is appended.
constexpr size_t kPreviewLimit = 25;

} // namespace

std::u16string_view ReplyDialogCaption(UINT message) {
    switch (message) {
    case WM_SHOW_MODFAQ:
        return kTitleModFaq;
    case WM_SHOW_DELFAQ:
        return kTitleDelFaq;
    case WM_SHOW_MOVEFAQ:
        return kTitleMoveFaq;
    case WM_SHOW_CLONEFAQ:
        return kTitleCopyFaq;
    case WM_SHOW_FAQ_HOTKEY:
        return kTitleHotKey;
    default:
        return {};
    }
}

std::u16string DeletePreview(const KnowledgeNode& reply) {
    std::u16string preview = reply.GetPreviewText();
    // The cut comes before line breaks become blanks, so a 30-unit preview keeps its first 25
    // units plus "...", 28 in all.
    if (preview.size() > kPreviewLimit) {
        preview = preview.substr(0, kPreviewLimit) + u"...";
    }
    ReplaceAllW(preview, u"\r\n", u" ");
    ReplaceAllW(preview, u"\r", u" ");
    ReplaceAllW(preview, u"\n", u" ");
    // Line breaks are already blanks at this point, so "\r\nHello" arrives as " Hello" and is
    // trimmed to "Hello".
    preview = TrimW(preview, u" ");
    // A reply with no text is named by attachment markers instead: the file marker first, then the
    // picture marker, possibly both. A Media of "[]" counts as no file.
    if (preview.empty()) {
        if (!reply.Media.empty() && reply.Media != "[]") {
            preview += u"【文件】";
        }
        if (!reply.Image.empty()) {
            preview += u"【图片】";
        }
    }
    return preview;
}

FaqDialogRequest MakeReplyDialogRequest(UINT message, const KnowledgeNode& reply, HWND owner) {
    FaqDialogRequest request;
    request.message = message;
    request.owner = owner;
    request.caption = ReplyDialogCaption(message);
    request.id = reply.Id;
    request.parentId = reply.ParentId;
    request.scope = reply.Type;
    request.groupId = reply.GroupId;
    // Move and copy start on the department the knowledge-base window shows.
    request.shownDepartment = GlobalData::GetInstance().loginUser.faqGroup.id;
    // Only the delete confirmation carries a question; every other message leaves text empty.
    if (message == WM_SHOW_DELFAQ) {
        request.text =
            u"确实要删除话术吗？\n\n话术：" + DeletePreview(reply) + u"\n\n提示：话术误删除后，请通过后台回收站找回";
    }
    return request;
}
