/*
 * Maps the knowledge-base window's dialog requests onto this folder's document dialogs, copying
 * the request's generic fields into each dialog's own parameters. The return value only tells
 * whether the message was recognised, not how the dialog ended.
 */
#include "media/dialogs/DocumentDialogs.h"

#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/AddCloudFileCateWnd.h"
#include "media/dialogs/AddCloudFileWnd.h"
#include "media/dialogs/LocalDocumentWnds.h"
#include "media/dialogs/ModFileWnd.h"
#include "media/dialogs/ProgressWnd.h"

bool OpenDocumentDialog(const FaqDialogRequest& request) {
    switch (request.message) {
    case WM_SHOW_DOWNLOAD_CLOUD_FILE:
        OpenProgressWnd(request.documentIds, request.text, request.owner);
        return true;
    case WM_SHOW_ADD_CLOUD_FILE:
        OpenAddCloudFileWnd(request.id, request.owner);
        return true;
    case WM_SHOW_ADD_CLOUD_FILE_CATE:
    // Adding and renaming a cloud category share one dialog; the bool chooses the mode.
    case WM_SHOW_MOD_CLOUD_FILE_CATE:
        OpenAddCloudFileCateWnd(request.message == WM_SHOW_ADD_CLOUD_FILE_CATE, request.id, request.text,
                                request.owner);
        return true;
    case WM_SHOW_MOD_FILE: {
        ModFileFields fields;
        // For a file edit, the request's parentId carries the file's category and its id the
        // server id.
        fields.categoryId = request.parentId;
        fields.title = request.text;
        fields.path = request.path;
        fields.cloud = request.cloud;
        fields.serverId = request.id;
        fields.faqWnd = request.owner;
        OpenModFileWnd(fields);
        return true;
    }
    case WM_SHOW_ADD_LOCAL_FILE_CATE:
    case WM_SHOW_MOD_LOCAL_FILE_CATE: {
        LocalCateFields fields;
        fields.addMode = request.message == WM_SHOW_ADD_LOCAL_FILE_CATE;
        // In add mode the id and name are cleared so the editor starts blank; the current parent
        // is passed in both modes.
        fields.categoryId = fields.addMode ? 0 : request.id;
        fields.currentName = fields.addMode ? std::u16string() : request.text;
        fields.currentParent = request.parentId;
        fields.hasChildren = request.hasChildren;
        fields.faqWnd = request.owner;
        OpenAddLocalFileCateWnd(fields, request.caption);
        return true;
    }
    case WM_SHOW_ADD_LOCAL_FILE:
        // The accept callback receives the chosen files only when that dialog closes with 1 and
        // has files.
        OpenAddLocalFileWnd(request.id, request.acceptLocalFiles);
        return true;
    default:
        return false;
    }
}
