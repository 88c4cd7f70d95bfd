// The knowledge-base window's emoticon openers, resolved by its emoticon page, mapped onto the
// emoticon dialogs of this library.

#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortServices.h"
#include "media/dialogs/AddEmoticonGroupWnd.h"
#include "media/dialogs/AddEmoticonWnd.h"
#include "media/dialogs/ModEmoticonWnd.h"
#include "media/dialogs/SelectEmoticonGroupWnd.h"

// Turns an emoticon request into the matching dialog's fields and opens it. True means the message
// was one of these, whatever the dialog then returns.
bool OpenMediaDialog(const FaqDialogRequest& request) {
    switch (request.message) {
    case WM_SHOW_MOD_EMOTICON: {
        ModEmoticonFields fields;
        fields.id = request.id;
        fields.title = request.text;
        // images holds the local picture first and the stored path second; a missing entry becomes
        // empty.
        fields.imageFile = request.images.size() > 0 ? request.images[0] : std::u16string();
        fields.storedPath = request.images.size() > 1 ? request.images[1] : std::u16string();
        fields.owner = request.owner;
        OpenModEmoticonWnd(fields);
        return true;
    }
    case WM_SHOW_ADD_EMOTICON_GROUP:
    case WM_SHOW_MOD_EMOTICON_GROUP: {
        AddEmoticonGroupFields fields;
        fields.addMode = request.message == WM_SHOW_ADD_EMOTICON_GROUP;
        fields.groupId = fields.addMode ? 0 : request.id;
        fields.nameAtOpen = fields.addMode ? std::u16string() : request.text;
        fields.scope = request.scope;
        fields.parentId = fields.addMode ? 0 : request.parentId;
        // The request's groupId carries the department; in add mode the group, name and parent
        // start at 0 or empty.
        fields.departmentId = request.groupId;
        fields.owner = request.owner;
        OpenAddEmoticonGroupWnd(fields);
        return true;
    }
    case WM_SHOW_ADD_EMOTICON:
        // The fields go in declaration order: scope, the group to preselect from request.id, the
        // department from request.groupId, and the owner.
        OpenAddEmoticonWnd(AddEmoticonFields{request.scope, request.id, request.groupId, request.owner});
        return true;
    case WM_SHOW_CLONE_EMOTICON:
    case WM_SHOW_MOVE_EMOTICON:
    case WM_SHOW_CLONE_EMOTICON_GROUP:
    case WM_SHOW_MOVE_EMOTICON_GROUP:
        // Cloning and moving emoticons and groups share one picker; request.kind tells them apart.
        OpenSelectEmoticonGroupWnd(
            SelectEmoticonGroupFields{request.kind, request.id, request.parentId, request.groupId, request.scope,
                                      request.owner});
        return true;
    default:
        return false;
    }
}
