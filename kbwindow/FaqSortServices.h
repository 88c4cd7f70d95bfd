#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DocumentInfo;
class HttpTask;

// A dialog the knowledge-base window asks to open, with what it resolved for it: the window has
// already checked the cache, the rights and a dialog of the same class in front where its rules
// say so. The dialogs come with their own subsystems; until then nothing opens.
struct FaqDialogRequest {
    UINT message = 0;     // the opener message (WM_SHOW_ADDFAQ, WM_SHOW_SETTING, ...)
    HWND owner = nullptr; // the knowledge-base window, which receives the dialog's results
    int id = 0;           // the reply or category the dialog is for (0: none)
    int parentId = 0;     // add category: the parent; add reply: the category
    int scope = 0;        // 1 public, 2 private, 3 group (-1: none)
    int groupId = 0;
    int insertAfter = 0;      // add reply: the reply to place the new one behind (0: at the start)
    int kind = 0;             // sort: 1 reply categories, 2 cloud-document categories, 3 emoticon groups
    bool hasChildren = false; // a category with sub-categories
    int shownDepartment = 0;  // move and copy: the department the knowledge-base window shows
    std::u16string caption;
    std::u16string text; // a confirmation's text; move and copy of a category: its name, cut
    // The image viewer: the pictures and the one clicked.
    std::vector<std::u16string> images;
    int index = 0;
    // Documents: the download's cloud documents (server ids); the edited document's stored path
    // and whether it is a cloud document.
    std::vector<int> documentIds;
    std::u16string path;
    bool cloud = false;
    // The local documents the agent confirmed in the add dialog, each with its target category.
    std::function<void(const std::vector<DocumentInfo>&)> acceptLocalFiles;
};

// How the sync window ended: its modal run's code (1 closed by itself after the worker's end, -1
// never run) and its result (1 the sync succeeded).
struct SyncWindowOutcome {
    int modalCode = -1;
    int result = 0;
};

// What the knowledge-base window needs of the program around it. The program start fills these
// (the task manager's queue, its task replies, the main window's floating button and the dialogs);
// tests record them. Each may stay empty: the window then logs and goes on.
struct FaqSortServices {
    // Hands a request to the HTTP task thread; its result comes back as a message to the window.
    std::function<void(std::unique_ptr<HttpTask>)> queueTask;
    // The service's message carried by the failed task result being handled (empty when none).
    std::function<std::u16string()> taskMessage;
    // Opens a dialog of another subsystem modally.
    std::function<void(const FaqDialogRequest&)> openDialog;
    // The main window's floating button, shown when the window is minimised.
    std::function<void()> showFloatWnd;
    // The main window's HideFollowWnd: both docked panels hidden.
    std::function<void()> hideFollowWnd;
    // The contact page of the "more" menu.
    std::function<void()> showContactPage;
    // The manual sync: the sync window owned by the knowledge-base window, modally.
    std::function<SyncWindowOutcome(HWND owner)> runSyncWindow;
    // The task manager's image pass: the pictures the database names that are not yet local.
    std::function<void()> startImageDownload;
};
