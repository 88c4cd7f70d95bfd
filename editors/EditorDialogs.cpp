/*
 * Turns one knowledge-base request into the matching editing dialog. Each case copies the request
 * fields that dialog uses into its fields struct, maps the message to that dialog's numeric mode
 * or kind, and opens it with the request's caption. Every case that dispatches returns true. The
 * default case returns false, and so does a sort request whose kind does not fit its message. Only
 * the modify-reply case looks up the reply in the global cache and checks edit rights itself
 * before opening.
 */
#include "editors/EditorDialogs.h"

#include "editors/AddFaqCateWnd.h"
#include "editors/AddFaqItemWnd.h"
#include "editors/DelMsgWnd.h"
#include "editors/FaqHotKeyWnd.h"
#include "editors/FaqHotkeyListWnd.h"
#include "editors/SelectCateWnd.h"
#include "editors/SortCateWnd.h"
#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortMessages.h"

bool OpenEditorDialog(const FaqDialogRequest& request) {
    switch (request.message) {
    case WM_SHOW_ADDCATE:
    case WM_SHOW_MODCATE: {
        AddFaqCateFields fields;
        // An add starts from id 0 and an empty name, while a modify carries the category's id and
        // its current name from the request text.
        fields.addMode = request.message == WM_SHOW_ADDCATE;
        fields.categoryId = fields.addMode ? 0 : request.id;
        fields.nameAtOpen = fields.addMode ? std::u16string() : request.text;
        // An add starts in the scope tab shown, a modify in the category's scope.
        fields.scope = request.scope;
        fields.parentId = request.parentId;
        fields.hasChildren = request.hasChildren;
        fields.groupId = request.groupId;
        fields.owner = request.owner;
        OpenAddFaqCateWnd(fields, request.caption);
        return true;
    }
    case WM_SHOW_DELCATE:
    case WM_SHOW_DELFAQ:
    case WM_SHOW_DEL_EMOTICON_GROUP:
    case WM_SHOW_DEL_EMOTICON: {
        DelMsgFields fields;
        fields.id = request.id;
        fields.question = request.text;
        // Delete modes follow DelMsgFields: a reply is 1, a category 2 and an emoticon group 4.
        // The one remaining message of the four, the single emoticon, falls through to 5.
        fields.mode = request.message == WM_SHOW_DELFAQ                ? 1
                      : request.message == WM_SHOW_DELCATE             ? 2
                      : request.message == WM_SHOW_DEL_EMOTICON_GROUP ? 4
                                                                       : 5;
        fields.owner = request.owner;
        OpenDelMsgWnd(fields, request.caption);
        return true;
    }
    case WM_SHOW_MOVEFAQ:
    case WM_SHOW_CLONEFAQ:
    case WM_SHOW_MOVECATE:
    case WM_SHOW_CLONECATE: {
        SelectCateFields fields;
        // Clone reply is 1, move reply 2 and clone category 3; the remaining message, move
        // category, gets 4.
        fields.mode = request.message == WM_SHOW_CLONEFAQ    ? 1
                      : request.message == WM_SHOW_MOVEFAQ   ? 2
                      : request.message == WM_SHOW_CLONECATE ? 3
                                                             : 4;
        fields.id = request.id;
        fields.currentParent = request.parentId;
        fields.hasChildren = request.hasChildren;
        fields.groupId = request.groupId;
        fields.scope = request.scope;
        // Besides the item's own group, the selection dialog gets the department shown in the
        // knowledge-base window as its shown group.
        fields.shownGroupId = request.shownDepartment;
        fields.name = request.text;
        fields.owner = request.owner;
        OpenSelectCateWnd(fields, request.caption);
        return true;
    }
    case WM_SHOW_SORTCATE:
    case WM_SHOW_SORT_EMOTICON_GROUP: {
        // A sort request is only taken when its kind matches the message: 1 for categories, 3 for
        // emoticon groups. Otherwise it returns false, so the request counts as not handled here.
        if (request.kind != (request.message == WM_SHOW_SORTCATE ? 1 : 3)) {
            return false;
        }
        SortCateFields fields;
        fields.title = request.caption;
        fields.kind = request.kind;
        fields.scope = request.scope;
        fields.parentId = request.parentId;
        fields.groupId = request.groupId;
        fields.owner = request.owner;
        OpenSortCateWnd(fields);
        return true;
    }
    case WM_SHOW_ADDFAQ: {
        AddFaqItemFields fields;
        fields.addMode = true;
        fields.categoryId = request.parentId;
        fields.scope = request.scope;
        fields.groupId = request.groupId;
        fields.after = request.insertAfter;
        fields.owner = request.owner;
        // An empty caption falls back to the new-reply title.
        OpenAddFaqItemWnd(fields, request.caption.empty() ? kTitleNewFaq : std::u16string_view(request.caption));
        return true;
    }
    case WM_SHOW_MODFAQ: {
        // The search popup asks with the reply's id only: the cache and the rights decide here too.
        const GlobalData& data = GlobalData::GetInstance();
        const KnowledgeNode* reply = data.faqConf.FindFaq(request.id);
        if (!reply || data.LacksEditRight(reply->Type, reply->GroupId)) {
            // A reply that is gone from the cache, or that the user may not edit, ends the request
            // with no dialog. It still returns true, since the message belongs to this folder.
            return true;
        }
        // All fields come from the cached reply except the owner, which comes from the request.
        AddFaqItemFields fields = FieldsOfReply(*reply);
        fields.owner = request.owner;
        OpenAddFaqItemWnd(fields, kTitleModFaq);
        return true;
    }
    case WM_SHOW_SORT_CLOUD_FILE_CATE: {
        SortCateFields fields;
        fields.title = request.caption;
        // Cloud file categories sort as kind 2, with no scope, parent or group set.
        fields.kind = 2;
        fields.owner = request.owner;
        OpenSortCateWnd(fields);
        return true;
    }
    case WM_SHOW_HOTKEY_LIST:
        OpenFaqHotkeyListWnd(request.owner);
        return true;
    case WM_SHOW_FAQ_HOTKEY:
        OpenFaqHotKeyWnd(request.owner, request.id, request.text);
        return true;
    default:
        return false;
    }
}
