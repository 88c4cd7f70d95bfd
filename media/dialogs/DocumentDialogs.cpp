#include "media/dialogs/DocumentDialogs.h"

#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/AddCloudFileWnd.h"
#include "media/dialogs/ProgressWnd.h"

bool OpenDocumentDialog(const FaqDialogRequest& request) {
    switch (request.message) {
    case WM_SHOW_DOWNLOAD_CLOUD_FILE:
        OpenProgressWnd(request.documentIds, request.text, request.owner);
        return true;
    case WM_SHOW_ADD_CLOUD_FILE:
        OpenAddCloudFileWnd(request.id, request.owner);
        return true;
    default:
        return false;
    }
}
