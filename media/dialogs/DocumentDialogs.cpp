#include "media/dialogs/DocumentDialogs.h"

#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/AddCloudFileCateWnd.h"
#include "media/dialogs/AddCloudFileWnd.h"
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
    case WM_SHOW_MOD_CLOUD_FILE_CATE:
        OpenAddCloudFileCateWnd(request.message == WM_SHOW_ADD_CLOUD_FILE_CATE, request.id, request.text,
                                request.owner);
        return true;
    case WM_SHOW_MOD_FILE: {
        ModFileFields fields;
        fields.categoryId = request.parentId;
        fields.title = request.text;
        fields.path = request.path;
        fields.cloud = request.cloud;
        fields.serverId = request.id;
        fields.faqWnd = request.owner;
        OpenModFileWnd(fields);
        return true;
    }
    default:
        return false;
    }
}
