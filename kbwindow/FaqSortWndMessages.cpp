// The message switch of the knowledge-base window: everything that reaches it from outside its own
// controls (task results, custom controls, the hotkey send, the dialog openers it posts to itself).
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/FollowWnd.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "data/DocumentConf.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/ListScrollBar.h"
#include "kbwindow/ReplyDialogRequest.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/win/Clock.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <exception>

namespace {

// Server type of the media entries that WM_FAQ_MISSING_FILE checks for cloud files.
constexpr int32_t kMediaFile = 1000;
// The hotkey send waits this many times 100 ms for Ctrl and Shift to be released.
constexpr int kModifierWaits = 5;
// So the wait lasts at most 500 ms.
constexpr DWORD kModifierWaitMs = 100;
// Category names in the delete and move texts, and in the copy dialog.
constexpr size_t kDeleteNameLimit = 25;
constexpr size_t kCopyNameLimit = 20;

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// The high bit of GetAsyncKeyState means the key is down at the moment of the call.
bool KeyDown(int vk) {
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// The window class of the dialog an opener shows, for its single-instance test; empty for the
// dialogs opened without one.
std::u16string_view DialogClassOf(UINT message) {
    switch (message) {
    case WM_SHOW_ADDCATE:
    case WM_SHOW_MODCATE:
        return u"parlavox_AddFaqCateWnd";
    case WM_SHOW_SORTCATE:
        return u"parlavox_SortCateWnd";
    case WM_SHOW_MOVECATE:
    case WM_SHOW_CLONECATE:
    case WM_SHOW_MOVEFAQ:
    case WM_SHOW_CLONEFAQ:
        return u"parlavox_SelectCateWnd";
    case WM_SHOW_HOTKEY_LIST:
        return u"parlavox_FaqHotkeyListWnd";
    case WM_SHOW_FAQ_HOTKEY:
        return u"parlavox_FaqHotKeyWnd";
    case WM_SHOW_IMPORT_MODE:
        return u"parlavox_UploadModeWnd";
    case WM_SHOW_TEMPLATE:
        return u"parlavox_TemplateFileWnd";
    case WM_IMPORT_MODE_AI:
        return u"parlavox_AiChatWnd";
    case WM_SHOW_VIEW_IMAGE:
        return u"parlavox_ViewImageWnd";
    case WM_SHOW_SETTING:
        return u"parlavox_SettingWnd";
    case WM_SHOW_GUIDE:
        return u"parlavox_GuideWnd";
    default:
        return {};
    }
}

// Messages not listed here take their caption from ReplyDialogCaption.
std::u16string_view DialogCaptionOf(UINT message) {
    switch (message) {
    case WM_SHOW_ADDCATE:
        return kTitleNewCate;
    case WM_SHOW_MODCATE:
        return kTitleModCate;
    case WM_SHOW_DELCATE:
        return kTitleDelCate;
    case WM_SHOW_SORTCATE:
        return kTitleSortCate;
    case WM_SHOW_MOVECATE:
        return kTitleMoveCate;
    case WM_SHOW_CLONECATE:
        return kTitleCopyCate;
    case WM_SHOW_ADDFAQ:
        return kTitleNewFaq;
    case WM_SHOW_HOTKEY_LIST:
        return kTitleFaqHotkeyList;
    case WM_SHOW_DOWNLOAD_CLOUD_FILE:
        return kTitleProgress;
    case WM_SHOW_TEMPLATE:
        return kTitleTemplateFile;
    case WM_SHOW_IMPORT_MODE:
        return kTitleUploadMode;
    case WM_IMPORT_MODE_EXCEL:
        return kTitleImportExcel;
    case WM_IMPORT_MODE_PACKAGE:
        return kTitleImportPackage;
    case WM_IMPORT_MODE_AI:
        return kTitleAiChat;
    case WM_SHOW_VIEW_IMAGE:
        return kTitleViewImage;
    case WM_SHOW_SETTING:
        return kTitleSetting;
    case WM_SHOW_GUIDE:
        return kTitleGuide;
    default:
        return ReplyDialogCaption(message);
    }
}

} // namespace

// Logs the name of a received message behind the window's log prefix.
void CFaqSortWnd::LogReceived(const char* name) const {
    Logger::GetInstance().Info(std::string("(Faq Wnd) RECV MSG : ") + name);
}

LRESULT CFaqSortWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // bHandled starts TRUE; SwitchCustomMessage clears it for messages it leaves alone, and those
    // go on to the base class. An exception is logged with the message and both parameters, and 0
    // is returned.
    bHandled = TRUE;
    try {
        const LRESULT result = SwitchCustomMessage(uMsg, wParam, lParam, bHandled);
        if (!bHandled) {
            return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        }
        return result;
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CFaqSortWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CFaqSortWnd::HandleCustomMessage");
    }
    return 0;
}

LRESULT CFaqSortWnd::SwitchCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    GlobalData& data = GlobalData::GetInstance();
    // The emoticon panel sees each message first; a message it takes returns its result.
    if (LRESULT result = 0; m_emoticons && m_emoticons->HandleMessage(uMsg, wParam, lParam, result)) {
        return result;
    }
    switch (uMsg) {
    case WM_COMMAND: {
        const UINT command = static_cast<UINT>(wParam);
        // The log shows the command less 1024, together with lParam.
        Logger::GetInstance().Info("(Faq Wnd) RECV MSG : WM_COMMAND (273," + std::to_string(int(command) - 1024) + "," +
                                   std::to_string(lParam) + ")");
        if (command >= FAQ_COMMAND_FIRST && command <= FAQ_COMMAND_LAST) {
            // Runs after the menu that sent it has closed.
            PostToSelf(WM_FAQ_COMMAND, wParam, lParam);
            return 1;
        }
        // A zero result marks the command unhandled, so the base class sees it too.
        const LRESULT result = OnCommand(command, lParam);
        bHandled = result != 0;
        return result;
    }
    case WM_FAQ_COMMAND: {
        const LRESULT result = OnCommand(static_cast<UINT>(wParam), lParam);
        bHandled = result != 0;
        return result;
    }
    case WM_TIMER: {
        const LRESULT result = OnTimer(static_cast<UINT_PTR>(wParam));
        bHandled = result != 0;
        return result;
    }
    // The search reacts to the wheel, but bHandled stays FALSE so normal scrolling still happens.
    case WM_MOUSEWHEEL:
        OnSearchWheel();
        bHandled = FALSE;
        return 0;
    case WM_PERIOD_SYNC:
        LogReceived("WM_PERIOD_SYNC");
        return OnPeriodSync();
    case WM_PERIOD_SYNC_OK:
        LogReceived("WM_PERIOD_SYNC_OK");
        return OnPeriodSyncOK();
    case WM_PERIOD_SYNC_NG:
        LogReceived("WM_PERIOD_SYNC_NG");
        return OnPeriodSyncNG();
    case WM_SEND_FAQ_HOTKEY:
        // wParam is the id of the reply to send.
        SendReplyByHotkey(static_cast<int>(wParam));
        return 0;
    case WM_CLICKTAG: {
        LogReceived("WM_CLICKTAG");
        // wParam is the tag's id. After the category is shown, a reply remembered for it is
        // located after 300 ms.
        const int id = static_cast<int>(wParam);
        OnClickTag(id, static_cast<int>(lParam));
        m_clickedTagId = id;
        const int target = GetRememberedReply(id);
        if (target >= 1) {
            m_scrollTarget = target;
            SetTimer(m_hWnd, kTimerLocate, 300);
        }
        return 1;
    }
    case WM_CLICKPOPUPTAG:
        LogReceived("WM_CLICKPOPUPTAG");
        // wParam is cast through intptr_t before int. The menu opens only while the reply side tab
        // is active.
        m_menuCategoryId = static_cast<int>(static_cast<intptr_t>(wParam));
        if (m_currentSideTab == m_replySideOption) {
            ShowTagMenu(m_menuCategoryId);
        }
        return 0;
    case WM_SET_CATE_COLOR: {
        LogReceived("WM_SET_CATE_COLOR");
        // wParam is the color id; lParam 1, 2 or 3 picks which setting gets it. An unknown color
        // or lParam leaves the settings unchanged, but the categories are redrawn anyway.
        const int colorId = static_cast<int>(wParam);
        if (data.FindCategoryColor(colorId)) {
            SystemSetting& setting = Setting();
            if (lParam == 1) {
                setting.cateColorPub = colorId;
            } else if (lParam == 2) {
                setting.cateColorPri = colorId;
            } else if (lParam == 3) {
                setting.cateColorGrp = colorId;
            }
        }
        ReDrawCate();
        return 0;
    }
    case WM_CATE_REDRAW:
        LogReceived("WM_CATE_REDRAW");
        ReDrawCate();
        return 0;
    // Adding, changing and deleting a category all reload in the same way.
    case WM_ADDCATE_OK:
        LogReceived("WM_ADDCATE_OK");
        DeferOrReload();
        return 0;
    case WM_MODCATE_OK:
        LogReceived("WM_MODCATE_OK");
        DeferOrReload();
        return 0;
    case WM_DELCATE_OK:
        LogReceived("WM_DELCATE_OK");
        DeferOrReload();
        return 0;
    // Failure needs nothing beyond the log.
    case WM_DELCATE_NG:
        LogReceived("WM_DELCATE_NG");
        return 0;
    case WM_ADDFAQ_OK:
        LogReceived("WM_ADDFAQ_OK");
        // wParam 1, or a running sync, asks for a full sync. Otherwise the cache is reloaded and
        // the category search is refreshed for the new reply in lParam.
        if (wParam == 1 || data.periodicSyncRunning) {
            PostToSelf(WM_PERIOD_SYNC);
        } else {
            ReloadAndRebuild();
            RefreshCategorySearchForReply(static_cast<int>(lParam));
        }
        return 0;
    case WM_MODFAQ_OK:
    case WM_DELFAQ_OK:
        OnEditResult(uMsg == WM_MODFAQ_OK ? "WM_MODFAQ_OK" : "WM_DELFAQ_OK", uMsg, wParam, lParam);
        return 0;
    case WM_DELFAQ_NG:
        LogReceived("WM_DELFAQ_NG");
        return 1;
    case WM_FAQ_MISSING_FILE: {
        // Cloud documents referenced by the reply's media whose local file is missing are
        // collected and handed to the download dialog. An unknown reply id does nothing.
        const KnowledgeNode* reply = data.faqConf.FindFaq(static_cast<int32_t>(wParam));
        if (!reply) {
            return 1;
        }
        std::vector<DocumentInfo> missing;
        for (const DocumentInfo& item : ParseMediaJson(reply->Media)) {
            if (item.ServerType != kMediaFile || !IsCloudFilePath(item.MediaId)) {
                continue;
            }
            const DocumentInfo* document = data.documentConf.FindCloudDocumentInText(item.MediaId);
            if (document && !FileExists(document->AbsolutePath)) {
                missing.push_back(*document);
            }
        }
        if (!missing.empty()) {
            ::PostMessage(m_hWnd, WM_SHOW_DOWNLOAD_CLOUD_FILE, 0, 1, MakeMessageData(std::move(missing)));
        }
        return 1;
    }
    case WM_SORTCATE_NG: {
        LogReceived("WM_SORTCATE_NG");
        // The service's own message, when there is one, goes into the error text.
        const std::u16string serviceMessage = m_services.taskMessage ? m_services.taskMessage() : std::u16string();
        ShowMessageBox(nullptr, FormatOperationError(serviceMessage, u"分类排序失败，请稍候再试"), kProductCaption,
                       MB_ICONERROR | MB_SYSTEMMODAL);
        return 0;
    }
    case WM_DEL_CLOUD_FILE_NG: {
        // The document stays listed: only the sync that an accepted removal asks for takes it away.
        LogReceived("WM_DEL_CLOUD_FILE_NG");
        // The same error text is built as for a failed category sort.
        const std::u16string serviceMessage = m_services.taskMessage ? m_services.taskMessage() : std::u16string();
        ShowMessageBox(nullptr, FormatOperationError(serviceMessage, u"云文档移除失败，请稍候再试"), kProductCaption,
                       MB_ICONERROR | MB_SYSTEMMODAL);
        return 0;
    }
    case WM_SORTFAQ:
        LogReceived("WM_SORTFAQ");
        // wParam 1 marks success.
        OnSortResult(wParam == 1);
        return 0;
    // A copied reply is picked up by a full sync.
    case WM_CLONEFAQ_OK:
        LogReceived("WM_CLONEFAQ_OK");
        Logger::GetInstance().Info("(Faq Wnd) POST MSG : WM_PERIOD_SYNC (TO Self)");
        PostToSelf(WM_PERIOD_SYNC);
        return 0;
    case WM_REFRESH_SEARCH_RESULT:
        LogReceived("WM_REFRESH_SEARCH_RESULT");
        OnRefreshSearchResult();
        return 0;
    case WM_MOVEFAQ_OK:
        OnMoveResult(true);
        return 0;
    case WM_MOVEFAQ_NG:
        OnMoveResult(false);
        return 0;
    case WM_FAQ_CHANGED:
        // Besides the rebuild, the changed reply in wParam is refreshed in the search row, in the
        // category search and in the top-used list.
        SyncFaqInfoReceiveProc();
        RefreshSearchRow(static_cast<int>(wParam));
        RefreshCategorySearchForReply(static_cast<int>(wParam));
        FaqSender::GetInstance().RefreshTopUsed(2, static_cast<int>(wParam));
        return 0;
    case WM_FAQ_HOTKEY_CHANGED:
        UpdateHotkeyText(static_cast<int>(wParam));
        return 0;
    case WM_FAQ_IMAGE_OPTION:
        ShowImagesInLists(wParam == 1);
        return 0;
    case WM_FAQ_IMAGE_CLICK:
        // A negative lParam cancels the preview. Otherwise lParam is the image index, and the
        // image list comes from the message value store; a missing value yields an empty list.
        if (lParam < 0) {
            CancelImagePreviewTimer();
        } else {
            std::optional<std::vector<std::u16string>> images = TakeMessageValue<std::vector<std::u16string>>();
            StartImagePreviewTimer(images ? std::move(*images) : std::vector<std::u16string>{},
                                   static_cast<int>(lParam));
        }
        return 0;
    case WM_SET_TAG_ORDER:
        ApplyTabOrder();
        return 0;
    case WM_FAQ_MENU:
        LogReceived("WM_FAQ_MENU");
        ShowFaqMenu(static_cast<int>(wParam), static_cast<int>(lParam));
        return 1;
    case WM_FAQ_DOUBLE_CLICK:
        Logger::GetInstance().Info("CFaqSortWnd::HandleCustomMessage(double click) call SendFaq2IM");
        SendFaq2IM(data.faqConf.FindFaq(static_cast<int32_t>(wParam)), Setting().senddirect);
        // The search is recorded in the history only when the double click came from the keyword
        // search list.
        if (lParam == kFaqListKeywordSearch) {
            RecordSearchHistory();
        }
        return 1;
    case WM_FAQ_HOVER:
        // The point comes from the message value store. The scroll bar toggled is the search
        // list's on the search page and the current list's otherwise.
        if (const std::optional<POINT> point = TakeMessageValue<POINT>()) {
            const bool searchPage = m_faqTabs && m_faqTabs->GetCurSel() == kPageSearch;
            ToggleListScrollBar(searchPage ? m_searchList : m_currentList, point->x, point->y);
        }
        return 0;
    case WM_AI_STATUS:
        LogReceived("WM_AI_STATUS");
        OnAiStatus(wParam);
        return 0;
    case WM_AI_SEARCH_RESULT:
        LogReceived("WM_AI_SEARCH_RESULT");
        OnAiSearchReply(wParam, lParam);
        return 0;
    case WM_AI_SEARCH_STREAM:
        OnAiStream(wParam, lParam);
        return 0;
    case WM_SEARCH_HISTORY_CHANGED:
        LogReceived("WM_SEARCH_HISTORY_CHANGED");
        // wParam 1 shows the history bar and 2 hides it; lParam 1 rebuilds the history. Any other
        // value leaves these unchanged.
        if (wParam == 1 || wParam == 2) {
            ShowSearchHistoryBar(wParam == 1);
        }
        if (lParam == 1) {
            RebuildSearchHistory();
        }
        return 0;
    case WM_TOPUSED_CHANGED:
        LogReceived("WM_TOPUSED_CHANGED");
        ShowTopUsedList();
        return 0;
    case WM_FAQ_LOCATE:
        LogReceived("WM_FAQ_LOCATE");
        LocateReply(static_cast<int>(wParam));
        return 0;
    case WM_REDOCK:
        if (m_dock) {
            m_dock->Redock();
        }
        return 0;
    default:
        // Messages not listed above go to the document handler, then the template handler, and
        // then the range of dialog openers.
        if (HandleDocumentMessage(uMsg, wParam, lParam) || HandleTemplateMessage(uMsg, wParam, lParam)) {
            return 0;
        }
        break;
    }
    if (uMsg >= WM_SHOW_DIALOG_FIRST && uMsg <= WM_SHOW_DIALOG_LAST) {
        const LRESULT result = OpenDialog(uMsg, wParam, lParam);
        // A negative result from OpenDialog leaves the message unhandled.
        if (result < 0) {
            bHandled = FALSE;
            return 0;
        }
        return result;
    }
    bHandled = FALSE;
    return 0;
}

void CFaqSortWnd::SendReplyByHotkey(int replyId) {
    Logger::GetInstance().Info("CFaqSortWnd::HandleCustomMessage(Fx) call SendFaq2IM");
    // The agent still holds the hotkey's modifiers; a paste would go out as Ctrl+Shift+V.
    for (int i = 0; i < kModifierWaits; ++i) {
        if (!KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT)) {
            break;
        }
        // After the waits the reply is sent regardless of the keys' state.
        Sleep(kModifierWaitMs);
    }
    SendFaq2IM(GlobalData::GetInstance().faqConf.FindFaq(replyId), Setting().senddirecthotkey, true);
}

void CFaqSortWnd::ReloadAndRebuild() {
    // The cache is reloaded before the views are rebuilt from it.
    GlobalData::GetInstance().ReloadFaqCache();
    SyncFaqInfoReceiveProc();
}

void CFaqSortWnd::DeferOrReload() {
    // While a sync writes the same tables the cache is not reloaded; the sync's end rebuilds.
    if (GlobalData::GetInstance().periodicSyncRunning) {
        PostToSelf(WM_PERIOD_SYNC);
    } else {
        ReloadAndRebuild();
    }
}

void CFaqSortWnd::OnEditResult(const char* name, UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/) {
    LogReceived(name);
    // During a sync only a sync is requested, and its end rebuilds everything.
    if (GlobalData::GetInstance().periodicSyncRunning) {
        PostToSelf(WM_PERIOD_SYNC);
        return;
    }
    ReloadAndRebuild();
    const int replyId = static_cast<int>(wParam);
    RefreshSearchRow(replyId);
    RefreshCategorySearchForReply(replyId);
    FaqSender::GetInstance().RefreshTopUsed(2, replyId);
    // The search box's popup, while its window exists, is told about the changed reply.
    if (m_searchBox) {
        if (const HWND popup = m_searchBox->GetPopupHWND(); popup && IsWindow(popup)) {
            ::PostMessage(popup, WM_FAQ_CHANGED, wParam, 0);
        }
    }
}

void CFaqSortWnd::OnSortResult(bool ok) {
    ReplyOrderRequest request;
    // The queue is popped on failure too, so the next answer still matches its own request.
    if (!m_pendingOrders.empty()) {
        // The task thread answers in the order the requests were queued.
        request = std::move(m_pendingOrders.front());
        m_pendingOrders.pop_front();
    }
    // On failure the lists are rebuilt from the cache, which still holds the old order, so the
    // dropped rows go back.
    if (!ok) {
        m_menuCategoryId = 0;
        SyncFaqInfoReceiveProc();
        const std::u16string serviceMessage = m_services.taskMessage ? m_services.taskMessage() : std::u16string();
        ShowMessageBox(nullptr, FormatOperationError(serviceMessage, u"话术排序失败，请稍候再试"), kProductCaption,
                       MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    // A request without a positive category changes nothing.
    if (request.categoryId <= 0) {
        return;
    }
    // After a move the cache is reloaded first, since the reply's parent changed. Then the order
    // is applied and the views are rebuilt.
    if (request.afterMove) {
        m_menuCategoryId = 0;
        GlobalData::GetInstance().ReloadFaqCache();
        ApplyReplyOrder(request.categoryId, request.ids);
        SyncFaqInfoReceiveProc();
    } else {
        // A plain reorder only updates the cache and the database; the list already shows the
        // order.
        ApplyReplyOrder(request.categoryId, request.ids);
    }
}

void CFaqSortWnd::OnMoveResult(bool ok) {
    ReplyMoveRequest request;
    // The queue is popped on failure too, keeping later answers matched to their requests.
    if (!m_pendingMoves.empty()) {
        request = std::move(m_pendingMoves.front());
        m_pendingMoves.pop_front();
    }
    if (ok) {
        // In top-level mode the reload waits for the answer to the order queued here (afterMove
        // true).
        if (m_mode == kModeTopLevel && request.categoryId > 0) {
            // The moved reply's new place: the order the drop left in the target category.
            QueueOrder(ReplyOrderRequest{request.categoryId, request.order, true});
            return;
        }
        LogReceived("WM_MOVEFAQ_OK");
        DeferOrReload();
        return;
    }
    // On failure a rebuild from the unchanged cache puts the reply back in its old category.
    SyncFaqInfoReceiveProc();
    const std::u16string serviceMessage = m_services.taskMessage ? m_services.taskMessage() : std::u16string();
    ShowMessageBox(nullptr, FormatOperationError(serviceMessage, u"话术移动失败，请稍候再试"), kProductCaption,
                   MB_ICONERROR | MB_SYSTEMMODAL);
}

// --- Dialog openers ---

LRESULT CFaqSortWnd::OpenDialog(UINT message, WPARAM wParam, LPARAM lParam) {
    // Document dialogs are tried first; a result of 0 or more means one of them took the message.
    if (const LRESULT documents = OpenDocumentDialog(message, wParam, lParam); documents >= 0) {
        return documents;
    }
    GlobalData& data = GlobalData::GetInstance();
    // wParam is the id of the category, reply or template; it is cast through intptr_t before int.
    const int id = static_cast<int>(static_cast<intptr_t>(wParam));
    FaqDialogRequest request;
    request.message = message;
    request.owner = m_hWnd;
    request.caption = DialogCaptionOf(message);
    request.scope = GetShownScope();

    if (message == WM_SHOW_FOLLOW) {
        std::function<void()> hide = m_services.hideFollowWnd;
        if (!hide) {
            hide = [this] {
                HideFollow();
                if (m_searchBox) {
                    m_searchBox->HideMiniSearch();
                }
            };
        }
        CFollowWnd::Open(hide);
        return 0;
    }
    if (message == WM_SHOW_ADDFAQ) {
        const KnowledgeNode* category = data.faqConf.FindCategory(id);
        // The category in wParam is used when it exists, and the current category otherwise.
        OpenReplyEditorForAdd(category ? category->Id : GetCurrentCategoryId());
        return 0;
    }
    if (message == WM_SHOW_VIEW_IMAGE) {
        // The image viewer does not open while the left mouse button is held.
        if (KeyDown(VK_LBUTTON)) {
            return 0;
        }
        request.images = m_imageList;
        request.index = m_imageIndex;
    }

    const KnowledgeNode* reply = nullptr;
    const KnowledgeNode* category = nullptr;
    switch (message) {
    case WM_SHOW_ADDCATE: {
        const KnowledgeNode* named = data.faqConf.FindCategory(id);
        // A named category gives its own parent as the parent of the new one; otherwise the parent
        // follows from the current category.
        request.parentId = named ? named->ParentId : GetParentForNewCategory(GetCurrentCategoryId());
        // On every tab: the agent may switch the editor to the department scope, whose parent
        // categories and "ownerId" are those of the department the window shows.
        request.groupId = DepartmentOf(3);
        break;
    }
    case WM_SHOW_MODCATE:
    case WM_SHOW_DELCATE:
    case WM_SHOW_MOVECATE:
    case WM_SHOW_CLONECATE:
    case WM_SHOW_SORTCATE:
        category = data.faqConf.FindCategory(id);
        // Copying needs an edit right in at least one scope.
        if (message == WM_SHOW_CLONECATE && !data.canEditPublic && !data.canEditPrivate && !data.canEditGroup) {
            ShowNoEditPermissionBox(nullptr);
            return 0;
        }
        // Only the sort may go on without a category: it then sorts the level the window shows.
        if (!category && message != WM_SHOW_SORTCATE) {
            return 0;
        }
        // The category cannot be null here, since only the sort passes a missing category.
        if ((message == WM_SHOW_MODCATE || message == WM_SHOW_DELCATE || message == WM_SHOW_MOVECATE) &&
            data.LacksEditRight(category->Type, category->GroupId)) {
            return 0;
        }
        if (category) {
            request.id = category->Id;
            request.parentId = category->ParentId;
            request.scope = category->Type;
            request.groupId = category->GroupId;
            request.hasChildren = !category->SubCates.empty();
            request.shownDepartment = DepartmentOf(3);
        } else {
            // The sort of the level the window shows, for an agent who may edit it.
            if (!MayEditScope(request.scope)) {
                return 0;
            }
            request.id = id;
            request.parentId = GetParentForNewCategory(GetCurrentCategoryId());
            request.groupId = DepartmentOf(request.scope);
        }
        // The name is cut to 25 characters in the delete and move texts and to 20 in the copy
        // dialog.
        if (message == WM_SHOW_DELCATE) {
            request.text = u"确实要删除分类吗？\n\n分类：" + CutName(category->AnswerOrName, kDeleteNameLimit) +
                           u"\n\n注意：删除分类时会清空其下的所有子分类和话术！！！";
        } else if (message == WM_SHOW_MOVECATE || message == WM_SHOW_CLONECATE) {
            request.text =
                CutName(category->AnswerOrName, message == WM_SHOW_MOVECATE ? kDeleteNameLimit : kCopyNameLimit);
        } else if (message == WM_SHOW_SORTCATE) {
            request.kind = 1;
            const std::u16string scopeName = GetScopeName(request.scope, true);
            if (!scopeName.empty()) {
                request.caption += u"（" + scopeName + u"）";
            }
        } else if (message == WM_SHOW_MODCATE) {
            request.text = category->AnswerOrName;
        }
        break;
    case WM_SHOW_MODFAQ:
    case WM_SHOW_DELFAQ:
    case WM_SHOW_MOVEFAQ:
    case WM_SHOW_CLONEFAQ:
    case WM_SHOW_FAQ_HOTKEY:
        reply = data.faqConf.FindFaq(id);
        if (message == WM_SHOW_CLONEFAQ && !data.canEditPublic && !data.canEditPrivate && !data.canEditGroup) {
            ShowNoEditPermissionBox(nullptr);
            return 0;
        }
        if (!reply) {
            return 0;
        }
        if ((message == WM_SHOW_MODFAQ || message == WM_SHOW_DELFAQ || message == WM_SHOW_MOVEFAQ) &&
            data.LacksEditRight(reply->Type, reply->GroupId)) {
            return 0;
        }
        // The request built so far is replaced by the one MakeReplyDialogRequest returns.
        request = MakeReplyDialogRequest(message, *reply, m_hWnd);
        if (message == WM_SHOW_FAQ_HOTKEY) {
            // The stored value ("Ctrl_65"): the dialog parses it back into a key.
            const HotkeyItem* item = HotkeyManager::GetInstance().FindByReplyId(reply->Id);
            request.text = item ? item->storedValue : std::u16string();
        }
        break;
    case WM_SHOW_TEMPLATE:
        // The template window shows a template of the panel; one gone from the cache opens nothing.
        if (!data.GetTemplateConf().FindTemplateFile(id)) {
            return 0;
        }
        request.id = id;
        break;
    default:
        request.id = id;
        break;
    }

    // Single instance: an open dialog of the class is brought to the front instead.
    const std::u16string_view dialogClass = DialogClassOf(message);
    if (!dialogClass.empty()) {
        // The clone, move and sort dialogs share classes: their caption tells them apart.
        std::u16string title;
        if (message == WM_SHOW_VIEW_IMAGE || message == WM_SHOW_SORTCATE || message == WM_SHOW_MOVECATE ||
            message == WM_SHOW_CLONECATE || message == WM_SHOW_MOVEFAQ || message == WM_SHOW_CLONEFAQ) {
            title = request.caption;
        }
        return ShowRequestedDialog(request, dialogClass, title);
    }
    return ShowRequestedDialog(request, {}, {});
}

LRESULT CFaqSortWnd::ShowRequestedDialog(const FaqDialogRequest& request, std::u16string_view dialogClass,
                                         std::u16string_view title) {
    // A dialog that is already open, matched by its class and title, is brought to the front
    // instead of a second one.
    if (!dialogClass.empty()) {
        if (const HWND open = FindWindow(dialogClass, title)) {
            SetForegroundWindow(open);
            return 0;
        }
    }
    if (m_services.openDialog) {
        m_services.openDialog(request);
    } else {
        Logger::GetInstance().Info("(Faq Wnd) no dialog for message " + std::to_string(request.message));
    }
    // The return is 0 whether or not a dialog opened.
    return 0;
}

void CFaqSortWnd::OpenReplyEditorForAdd(int categoryId) {
    GlobalData& data = GlobalData::GetInstance();
    const KnowledgeNode* category = data.faqConf.FindCategory(categoryId);
    // With no category the agent is told to add a category first.
    if (!category) {
        ShowMessageBox(nullptr, AddCateFirstMessage(m_mode), kProductCaption, MB_ICONINFORMATION | MB_SYSTEMMODAL);
        return;
    }
    if (data.LacksEditRight(category->Type, category->GroupId)) {
        ShowNoEditPermissionBox(nullptr);
        return;
    }
    // Only one reply editor opens at a time; an open one is brought to the front.
    if (const HWND open = FindWindow(u"parlavox_AddFaqItemWnd")) {
        SetForegroundWindow(open);
        return;
    }
    int insertAfter = 0;
    if (m_currentCategoryId > 0) {
        // In top-level mode replies are remembered under the list's category, the parent. Example:
        // adding into sub-category 12 under 4 looks up the reply remembered for 4, and uses it
        // only if that reply's parent is 12.
        int listCategory = category->Id;
        if (m_mode == kModeTopLevel && category->ParentId > 0) {
            listCategory = category->ParentId;
        }
        const int remembered = GetRememberedReply(listCategory);
        // Behind a reply of the very category only: a reply of a sibling shown in the same list
        // is no place in this one.
        const KnowledgeNode* behind = data.faqConf.FindFaq(remembered);
        if (behind && behind->ParentId == category->Id) {
            insertAfter = remembered;
        }
    }
    // The new reply is placed behind insertAfter, or with 0 when no place was found.
    FaqDialogRequest request;
    request.message = WM_SHOW_ADDFAQ;
    request.owner = m_hWnd;
    request.parentId = category->Id;
    request.scope = category->Type;
    request.groupId = category->GroupId;
    request.insertAfter = insertAfter;
    request.caption = kTitleNewFaq;
    if (m_services.openDialog) {
        m_services.openDialog(request);
    } else {
        Logger::GetInstance().Info("(Faq Wnd) no reply editor");
    }
}
