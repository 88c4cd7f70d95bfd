// The document panel of the knowledge-base window: the category tree of cloud and local
// documents, the document list with its search and type filter, the menus that add, change and
// remove documents and categories, and the openers of the document dialogs.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DocumentConf.h"
#include "data/LocalFileList.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/LocalFileListItemUI.h"
#include "kbwindow/TreeNodeStyle.h"
#include "media/ImageUtils.h"
#include "media/MediaThumbnail.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

namespace {

constexpr int kDocumentSidePage = 1;

// Type codes each filter passes: 0 all, 1 video and audio, 2 office and text, 3 pictures,
// 4 archives, 5 other.
bool PassesFilter(int filter, int32_t fileType) {
    // Any filter value other than 1 to 5, including a negative one, falls to the default and
    // passes every type. For example, filter 2 with type 4 passes because 2 ≤ 4 ≤ 6, while filter
    // 2 with type 7 fails.
    switch (filter) {
    case 1:
        return fileType == 8;
    case 2:
        return fileType >= 2 && fileType <= 6;
    case 3:
        return fileType == 1;
    case 4:
        return fileType == 7;
    case 5:
        return fileType == 0;
    default:
        return true;
    }
}

// Indexed by the same filter value as PassesFilter. ShowDocumentFilterMenu reads indexes 0 to 5
// and gives item i the id TREE_ITEM_FILE_FILTER_FIRST + i, so this order must match both the
// switch cases and OnDocumentCommand's subtraction.
constexpr std::u16string_view kFilterNames[] = {u"所有", u"影音", u"文稿", u"图片", u"压缩包", u"其他"};

void Separator(PopupMenu& menu) {
    AppendMenu(menu, MF_SEPARATOR, 0, u"");
}

// Returned by reference, so each call reads the current fontNumber and senddirect rather than a
// copy taken earlier.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// The search words: "*" joins words like a blank; each word trimmed and lower-cased.
std::vector<std::u16string> SearchWords(std::u16string text) {
    for (char16_t& c : text) {
        if (c == u'*') {
            c = u' ';
        }
    }
    std::vector<std::u16string> words;
    size_t start = 0;
    // Looping while start <= size lets the piece after the last blank be read. When start passes
    // the end (end = size, start = size + 1) the loop stops. Runs of blanks give empty pieces,
    // which the empty check drops. Example: "Plan*v2  x" becomes "Plan v2  x" and yields "plan",
    // "v2", "x".
    while (start <= text.size()) {
        size_t end = text.find(u' ', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        std::u16string word = TrimW(std::u16string_view(text).substr(start, end - start), u" ");
        if (!word.empty()) {
            words.push_back(ToLowerW(word));
        }
        start = end + 1;
    }
    return words;
}

// An empty service message leaves the text unchanged. Otherwise the message follows a blank line
// as a dash item, e.g. "failed" plus "busy" gives "failed\n\n- busy".
std::u16string ErrorWithServiceMessage(std::u16string_view text, const std::string& message) {
    std::u16string out(text);
    if (!message.empty()) {
        out += u"\n\n- " + Utf8ToUtf16(message);
    }
    return out;
}

} // namespace

// --- Controls ---

void CFaqSortWnd::BindDocumentControls() {
    // Any of these lookups can return null. Every later use checks its pointer, except the list
    // append in AddDocumentRowsOfList, which is reached only through RebuildDocumentList's null
    // check.
    m_folderTree = m_pm.FindControl<CTreeViewUI>(u"folder_tree");
    m_fileList = m_pm.FindControl<CListUI>(u"file_list");
    m_fileSearchEdit = m_pm.FindControl<CEditUI>(u"search_file_edit");
    m_fileSearchClear = m_pm.FindControl<CButtonUI>(u"search_file_clear_btn");
    m_fileEmptyLayout = m_pm.FindControl(u"file_empty_layout");
    m_fileEmptyAdd = m_pm.FindControl<CButtonUI>(u"file_empty_add_btn");
    m_fileEmptyTip = m_pm.FindControl(u"file_empty_tip_label");
    // Each handler is wrapped so OnNotify always gets true back. Missing controls are skipped
    // without a handler.
    auto bind = [](CControlUI* control, auto handler) {
        if (control) {
            control->OnNotify += [handler](TNotifyUI& msg) {
                handler(msg);
                return true;
            };
        }
    };
    bind(m_folderTree, [this](TNotifyUI& msg) {
        // Only events whose sender is the tree itself go to OnDocumentTreeEvent. Node events reach
        // OnDocumentTreeNodeEvent through the handler each node gets in AddDocumentTreeNode.
        if (msg.pSender == m_folderTree) {
            OnDocumentTreeEvent(msg);
        }
    });
    bind(m_fileList, [this](TNotifyUI& msg) {
        // The list's context menu is offered only while the category id is not -1. Its cloud item
        // also needs cloud rights.
        if (msg.pSender != m_fileList || msg.sType != DUI_MSGTYPE_MENU || m_documentCategoryId == -1) {
            return;
        }
        PopupMenu menu;
        if (GlobalData::GetInstance().CanAddCloudDocument()) {
            AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_ADD, kTitleAddCloudFile);
            Separator(menu);
        }
        AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_ADD, kTitleAddLocalFile);
        POINT pt{};
        GetCursorPos(&pt);
        // Because no return-command flag is passed, the chosen item arrives at this window as a
        // command id that OnDocumentCommand handles.
        TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, m_hWnd);
    });
    bind(m_pm.FindControl(u"add_file_btn"), [this](TNotifyUI& msg) { ShowAddDocumentMenu(msg); });
    bind(m_pm.FindControl(u"filter_file_btn"), [this](TNotifyUI& msg) { ShowDocumentFilterMenu(msg); });
    bind(m_fileSearchEdit, [this](TNotifyUI& msg) { OnDocumentSearchChanged(msg); });
    bind(m_fileSearchClear, [this](TNotifyUI& msg) { OnDocumentSearchClear(msg); });
    bind(m_fileEmptyAdd, [this](TNotifyUI& msg) { OnEmptyDocumentAdd(msg); });
}

// The tree and list are built only on the first showing of the panel. Later changes arrive through
// HandleDocumentMessage, which rebuilds them.
void CFaqSortWnd::OnSideFileTab(COptionUI* option) {
    ShowSidePage(option, kDocumentSidePage);
    if (m_documentsUnbuilt) {
        m_documentsUnbuilt = false;
        RebuildDocumentTree();
        RebuildDocumentList();
    }
}

// --- Tree ---

void CFaqSortWnd::AddDocumentTreeNode(int id, CTreeNodeUI* parent, bool menu, bool folder, const std::u16string& text,
                                      std::u16string_view key) {
    // The id goes into the tag (through intptr_t, so 0 and -1 survive) and the scope key into the
    // user data. OnDocumentTreeNodeEvent and RebuildDocumentTree read both back. The node is owned
    // by its parent or by the tree once added.
    if (!m_folderTree) {
        return;
    }
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetItemText(text);
    node->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    node->SetUserData(key);
    node->OnNotify += [this](TNotifyUI& msg) {
        OnDocumentTreeNodeEvent(msg);
        return true;
    };
    // Passing parent != nullptr lets the style tell child nodes from top-level ones.
    StyleCategoryTreeNode(*node, menu, folder, parent != nullptr, Setting().fontNumber);
    if (parent) {
        parent->AddChildNode(std::move(node));
    } else {
        m_folderTree->AddNode(std::move(node));
    }
}

void CFaqSortWnd::BuildDocumentTree() {
    if (!m_folderTree) {
        return;
    }
    m_folderTree->RemoveAll();
    // The first node always has id 0 and the all-documents key, so RebuildDocumentTree can fall
    // back to index 0.
    AddDocumentTreeNode(0, nullptr, false, false, u"全部文档", kDocumentsAll);
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    for (const auto& root : documents.Roots) {
        const std::u16string_view key = root->Cloud ? kDocumentsCloud : kDocumentsLocal;
        AddDocumentTreeNode(root->Id, nullptr, false, true, root->Name, key);
        // AddDocumentTreeNode returns nothing, so the new root is fetched as the tree's last item.
        // It is last because its children are added only after this line. The category node below
        // is fetched from the root's children the same way.
        CTreeNodeUI* rootNode = m_folderTree->GetNodeAt(m_folderTree->GetCount() - 1);
        for (const auto& category : root->SubCates) {
            AddDocumentTreeNode(category->Id, rootNode, true, false, category->Name, key);
            // Cloud categories show one level in the tree, local ones two. The documents of deeper
            // cloud sub-categories still appear in the list, because AddDocumentRows recurses
            // through every SubCates level.
            if (root->Cloud) {
                continue;
            }
            CTreeNodeUI* categoryNode = rootNode->GetChildNode(rootNode->GetCountChild() - 1);
            for (const auto& sub : category->SubCates) {
                AddDocumentTreeNode(sub->Id, categoryNode, true, false, sub->Name, key);
            }
        }
    }
}

void CFaqSortWnd::RebuildDocumentTree() {
    BuildDocumentTree();
    if (!m_folderTree || m_folderTree->GetCount() == 0) {
        return;
    }
    // The node to highlight must match both the id and the scope key; matching the id alone could
    // pick a node of the other scope if a cloud and a local category shared an id. When nothing
    // matches, for example after the selected category was removed, index 0, the all-documents
    // node, is highlighted.
    int select = 0;
    for (int i = 0; i < m_folderTree->GetCount(); ++i) {
        CControlUI* node = m_folderTree->GetItemAt(i);
        if (static_cast<int>(static_cast<intptr_t>(node->GetTag())) == m_documentCategoryId &&
            node->GetUserData() == m_documentScope) {
            select = i;
            break;
        }
    }
    m_folderTree->SelectItem(select, false, false);
}

void CFaqSortWnd::OnDocumentTreeNodeEvent(TNotifyUI& msg) {
    auto* node = dynamic_cast<CTreeNodeUI*>(msg.pSender);
    if (!node) {
        return;
    }
    const int id = static_cast<int>(static_cast<intptr_t>(node->GetTag()));
    const std::u16string key = node->GetUserData();
    // A click on the node already selected is ignored, so the list is not rebuilt for nothing.
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK || msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
        if (key == m_documentScope && id == m_documentCategoryId) {
            return;
        }
        m_documentScope = key;
        m_documentCategoryId = id;
        RebuildDocumentList();
    } else if (msg.sType == DUI_MSGTYPE_MENU) {
        // Kind 1 is cloud, 2 is local, and 0 is the all-documents node. The menu itself opens
        // later, from HandleDocumentMessage, after this notification has returned.
        const LPARAM kind = key == kDocumentsCloud ? 1 : key == kDocumentsLocal ? 2 : 0;
        PostToSelf(WM_FILE_CATE_MENU, static_cast<WPARAM>(id), kind);
        Logger::GetInstance().Info("WM_FILE_CATE_MENU tag id");
    }
}

void CFaqSortWnd::OnDocumentTreeEvent(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_MENU) {
        // Id -1 and kind -1 send ShowDocumentCategoryMenu to its last branch, which offers only
        // the add-category items.
        PostToSelf(WM_FILE_CATE_MENU, static_cast<WPARAM>(-1), -1);
    }
}

void CFaqSortWnd::ShowDocumentCategoryMenu(int id, int kind) {
    GlobalData& data = GlobalData::GetInstance();
    const bool mayManageCloud = data.CanAddCloudDocument();
    bool selected = false;
    PopupMenu menu;
    // Without cloud rights, a right-click on a cloud node gets a menu with no items.
    if (kind == 1 && mayManageCloud) {
        if (const DocumentCate* category = data.documentConf.FindCategory(id, true)) {
            AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_MODIFY, u"修改");
            AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_DELETE, u"删除");
            Separator(menu);
            AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_SORT, u"排序");
            Separator(menu);
            // The right-clicked category becomes the selection before the menu opens, because
            // OnDocumentCommand and the delete and open methods act on m_documentCategoryId and
            // m_documentScope rather than on the clicked node.
            if (category->Id > 0) {
                m_documentScope = kDocumentsCloud;
                m_documentCategoryId = category->Id;
                selected = true;
            }
        }
        AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_ADD, u"添加");
    } else if (kind == 2) {
        if (const DocumentCate* category = data.documentConf.FindCategory(id, false)) {
            AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_CATE_MODIFY, u"修改");
            AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_CATE_DELETE, u"删除");
            Separator(menu);
            if (category->Id > 0) {
                m_documentScope = kDocumentsLocal;
                m_documentCategoryId = category->Id;
                selected = true;
            }
        }
        AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_CATE_ADD, u"添加");
    } else {
        if (mayManageCloud) {
            AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_ADD, u"添加云文档分类");
            Separator(menu);
        }
        AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_CATE_ADD, u"添加本地文档分类");
    }
    POINT pt{};
    GetCursorPos(&pt);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, m_hWnd);
    // After the menu closes, a changed selection is shown by rebuilding both tree and list.
    // Otherwise the id is set to 0, so an add-category command from this menu carries 0 rather
    // than an older selection.
    if (selected) {
        RebuildDocumentTree();
        RebuildDocumentList();
    } else {
        m_documentCategoryId = 0;
    }
}

// --- List ---

void CFaqSortWnd::RebuildDocumentList() {
    if (!m_fileList) {
        return;
    }
    // Rows are rebuilt from documentConf each time, and the scroll returns to the top. An empty
    // search gives no keywords, so every name matches.
    m_fileList->RemoveAll();
    m_fileList->SetScrollPos(SIZE{0, 0});
    const std::vector<std::u16string> keywords =
        m_documentSearch.empty() ? std::vector<std::u16string>() : SearchWords(m_documentSearch);
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    if (m_documentScope == kDocumentsAll) {
        // Every root in turn stands for the one category that holds them all.
        for (const auto& root : documents.Roots) {
            AddDocumentRows(*root, keywords);
        }
        // With no roots at all, an empty category is passed only so AddDocumentRows still runs its
        // visibility and empty-state update.
        if (documents.Roots.empty()) {
            AddDocumentRows(DocumentCate(), keywords);
        }
    } else if (const DocumentCate* category =
                   documents.FindCategory(m_documentCategoryId, m_documentScope == kDocumentsCloud)) {
        AddDocumentRows(*category, keywords);
    }
}

void CFaqSortWnd::AddDocumentRows(const DocumentCate& category, const std::vector<std::u16string>& keywords) {
    // Rows are filled depth-first: the category's own documents, then each sub-category in turn.
    AddDocumentRowsOfList(category.Documents, keywords);
    for (const auto& sub : category.SubCates) {
        AddDocumentRows(*sub, keywords);
    }
    // This update runs at every level of recursion and again for each root. The last run decides
    // the final state, and it counts all rows added so far.
    const bool empty = !m_fileList || m_fileList->GetCount() == 0;
    if (m_fileList) {
        m_fileList->SetVisible(!empty);
    }
    // The add button in the empty state is offered only when no search is active, and in cloud
    // scope only with cloud rights. The all-documents and local scopes always allow it.
    const bool mayAdd =
        keywords.empty() && (m_documentScope != kDocumentsCloud || GlobalData::GetInstance().CanAddCloudDocument());
    ShowEmptyState(m_fileEmptyLayout, m_fileEmptyAdd, m_fileEmptyTip, empty, mayAdd);
}

void CFaqSortWnd::AddDocumentRowsOfList(const std::vector<std::unique_ptr<DocumentInfo>>& documents,
                                        const std::vector<std::u16string>& keywords) {
    GlobalData& data = GlobalData::GetInstance();
    // The keyword set drops repeated words before highlighting. Matching uses the lower-cased file
    // name, while highlighting applies to the display name.
    const std::set<std::u16string> marked(keywords.begin(), keywords.end());
    const bool mayManageCloud = data.CanAddCloudDocument();
    for (const auto& document : documents) {
        bool matches = true;
        // Every keyword must occur (AND). With keywords "plan" and "v2", the name "plan_v2.docx"
        // matches but "plan.docx" does not.
        for (const std::u16string& word : keywords) {
            matches = matches && document->FileNameLower.find(word) != std::u16string::npos;
        }
        if (!matches || !PassesFilter(m_documentFilter, document->FileType)) {
            continue;
        }
        std::u16string icon = document->Icon;
        // Only image files with a non-empty file get a thumbnail. Its cache name comes from the
        // server path for cloud documents and from the file path for local ones.
        if (IsImageFile(document->AbsolutePath) && GetFileSize64(document->AbsolutePath) > 0) {
            const std::u16string thumbnail =
                data.systemConf.GetImagesPath() + u"thumbnail_" +
                MakeCacheFileName(document->IsCloud ? document->ServerPath : document->FilePath);
            // Thumbnails are created only outside the all-documents scope. A path whose creation
            // failed is recorded in thumbnailFailures and not tried again on later rebuilds.
            if (m_documentScope != kDocumentsAll && !data.thumbnailFailures.contains(document->AbsolutePath) &&
                !CreateThumbnailFile(document->AbsolutePath, thumbnail)) {
                data.thumbnailFailures.insert(document->AbsolutePath);
            }
            // The document's own icon stays in use unless the thumbnail file exists and is
            // non-empty.
            if (GetFileSize64(thumbnail) > 0) {
                icon = thumbnail;
            }
        }
        DocumentRowData row;
        // The absolute path is the row's key. OnDocumentListNotify looks the document up again by
        // this key through FindDocumentByLocalPath instead of holding a pointer into the cache.
        row.key = document->AbsolutePath;
        row.name = HighlightKeyword(document->DisplayName, marked);
        row.tooltipHead = document->DisplayName;
        row.icon = icon;
        row.cloud = document->IsCloud;
        row.mayManageCloud = mayManageCloud;
        auto item = std::make_unique<CLocalFileListItemUI>();
        item->Init(row);
        item->OnNotify += [this](TNotifyUI& msg) {
            OnDocumentListNotify(msg);
            return true;
        };
        if (CButtonUI* edit = item->GetEditButton()) {
            edit->OnNotify += [this](TNotifyUI& msg) {
                OnDocumentEditClick(msg);
                return true;
            };
        }
        if (CButtonUI* remove = item->GetRemoveButton()) {
            remove->OnNotify += [this](TNotifyUI& msg) {
                OnRemoveDocument(msg);
                return true;
            };
        }
        m_fileList->Add(std::move(item));
    }
}

void CFaqSortWnd::OnDocumentListNotify(TNotifyUI& msg) {
    auto* row = dynamic_cast<CLocalFileListItemUI*>(msg.pSender);
    if (!row || msg.sType != DUI_MSGTYPE_ITEMDBCLICK) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    const DocumentInfo* document = data.documentConf.FindDocumentByLocalPath(row->GetKey());
    if (!document) {
        return;
    }
    // A cloud document not yet on disk is not sent. A copy of its record travels with the posted
    // message, and OpenDocumentDialog turns it into a progress dialog with the document's server
    // id.
    if (document->IsCloud && !FileExists(document->AbsolutePath)) {
        ::PostMessage(m_hWnd, WM_SHOW_DOWNLOAD_CLOUD_FILE, 0, 0,
                      MakeMessageData(std::vector<DocumentInfo>{*document}));
        return;
    }
    // The document is sent by server id and path, with the senddirect setting read at the moment
    // of the double-click.
    FaqSender::GetInstance().SendDocument(document->ServerId, Setting().senddirect, document->AbsolutePath);
}

void CFaqSortWnd::OnDocumentEditClick(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    // If an edit-file window already exists, it is brought forward instead of a second one being
    // opened.
    if (const HWND open = FindWindow(u"parlavox_ModFileWnd")) {
        SetForegroundWindow(open);
        return;
    }
    const std::u16string path = msg.pSender->GetUserData();
    // The path is posted only if it still names a known document. OpenDocumentDialog takes it back
    // with TakeMessageValue and looks it up once more.
    if (GlobalData::GetInstance().documentConf.FindDocumentByLocalPath(path)) {
        ::PostMessage(m_hWnd, WM_SHOW_MOD_FILE, 0, 0, MakeMessageData(path));
    }
}

void CFaqSortWnd::OnRemoveDocument(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    const DocumentInfo* found = data.documentConf.FindDocumentByLocalPath(msg.pSender->GetUserData());
    if (!found) {
        return;
    }
    // The question box runs a loop of its own; a sync may rebuild the cache meanwhile.
    const DocumentInfo document = *found;
    const std::u16string question =
        document.IsCloud
            ? u"确实要移除云文档吗？\n\n云文档：" + document.DisplayName + u"\n\n提示：移除后将无法恢复"
            : u"确实要移除本地文档吗？\n\n本地文档：" + document.DisplayName + u"\n\n提示：本地文档关联的电脑文件不受影响";
    if (ShowMessageBox(nullptr, question, kProductCaption, MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    // A cloud removal is queued as an HTTP task whose reply goes to this window. The cache and
    // list are not touched here.
    if (document.IsCloud) {
        auto task = std::make_unique<HttpTask>(29, 0, 0, Utf16ToUtf8(ServiceUrl(kApiCloudDelete)),
                                               std::map<std::string, std::string>{
                                                   {"id", std::to_string(document.ServerId)}});
        task->replyWindow = m_hWnd;
        QueueTask(std::move(task));
        return;
    }
    // The cache must be reloaded before the rebuild, because RebuildDocumentList reads
    // documentConf.
    DatabaseManager::GetInstance().DeleteLocalFile(document.FilePath);
    data.ReloadDocumentCache();
    SaveLocalFileList();
    RebuildDocumentList();
}

void CFaqSortWnd::AddLocalFiles(const std::vector<DocumentInfo>& documents) {
    GlobalData& data = GlobalData::GetInstance();
    std::vector<DocumentInfo> added;
    std::vector<std::u16string> duplicates;
    for (const DocumentInfo& document : documents) {
        // A file is a duplicate when a local document with the same absolute path is already
        // cached. Duplicates are reported by the known document's display name.
        if (const DocumentInfo* known = data.documentConf.FindDocumentByPath(document.AbsolutePath, false)) {
            duplicates.push_back(known->DisplayName);
            continue;
        }
        DocumentInfo record = DocumentInfo::FromPath(document.AbsolutePath, document.FileName);
        // Each record is rebuilt from the path and name, keeping only the category the caller
        // chose.
        record.CategoryId = document.CategoryId;
        added.push_back(std::move(record));
    }
    if (!added.empty()) {
        // On a database failure the method returns right away: nothing is reloaded, and the
        // duplicate warning is not shown.
        if (!DatabaseManager::GetInstance().AddLocalFiles(added)) {
            ShowMessageBox(nullptr, u"本地文档添加失败，请稍候再试", kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
            return;
        }
        data.ReloadDocumentCache();
        SaveLocalFileList();
        for (const DocumentInfo& record : added) {
            // Thumbnails are made only for files the database accepted, after the cache reload.
            CreateMediaThumbnail(record.AbsolutePath, record.AbsolutePath);
        }
        RebuildDocumentList();
    }
    if (!duplicates.empty()) {
        std::u16string text = u"以下文件已存在，请勿重复添加：\n\n";
        for (const std::u16string& name : duplicates) {
            text += name + u"\n";
        }
        ShowMessageBox(nullptr, text, kProductCaption, MB_ICONWARNING | MB_SYSTEMMODAL);
    }
}

// --- Menus and search ---

void CFaqSortWnd::ShowDocumentMenuBelow(const PopupMenu& menu, CControlUI* button) {
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // The button's window-relative position is turned into screen coordinates by adding the
    // window's screen origin.
    const RECT pos = button->GetPos();
    TPMPARAMS params;
    params.rcExclude = RECT{pos.left + window.left, pos.top + window.top, pos.right + window.left,
                            pos.bottom + window.top};
    // The menu opens 2 pixels below the button's lower-left corner, and the button's screen
    // rectangle is passed as the area to exclude.
    TrackPopupMenuEx(menu, 0, params.rcExclude.left, params.rcExclude.bottom + 2, m_hWnd, &params);
}

void CFaqSortWnd::AppendDocumentMoreItems(PopupMenu& menu) {
    // Cloud items need cloud rights. The local items are always offered.
    if (GlobalData::GetInstance().CanAddCloudDocument()) {
        AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_ADD, kTitleAddCloudFile);
        AppendMenu(menu, MF_STRING, TREE_ITEM_CLOUD_FILE_CATE_ADD, u"添加云文档分类");
        Separator(menu);
    }
    AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_ADD, kTitleAddLocalFile);
    AppendMenu(menu, MF_STRING, TREE_ITEM_LOCAL_FILE_CATE_ADD, u"添加本地文档分类");
}

void CFaqSortWnd::ShowAddDocumentMenu(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    PopupMenu menu;
    AppendDocumentMoreItems(menu);
    ShowDocumentMenuBelow(menu, msg.pSender);
}

void CFaqSortWnd::ShowDocumentFilterMenu(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    PopupMenu menu;
    // The bound 6 matches kFilterNames. The current filter's item is checked, and its id maps back
    // to the filter value in OnDocumentCommand.
    for (int i = 0; i < 6; ++i) {
        AppendMenu(menu, i == m_documentFilter ? MF_CHECKED : MF_STRING, TREE_ITEM_FILE_FILTER_FIRST + i,
                   kFilterNames[i]);
    }
    ShowDocumentMenuBelow(menu, msg.pSender);
}

void CFaqSortWnd::OnDocumentSearchChanged(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_TEXTCHANGED || !m_fileSearchEdit) {
        return;
    }
    // Every text change rebuilds the list. The clear button is visible only while there is search
    // text.
    m_documentSearch = m_fileSearchEdit->GetText();
    if (m_fileSearchClear) {
        m_fileSearchClear->SetVisible(!m_documentSearch.empty());
    }
    RebuildDocumentList();
}

void CFaqSortWnd::OnDocumentSearchClear(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK) {
        return;
    }
    ClearDocumentSearch();
    RebuildDocumentList();
    if (m_fileSearchEdit) {
        m_fileSearchEdit->SetFocus();
    }
}

// Clearing empties the list without refilling it. Callers that want rows back must call
// RebuildDocumentList afterwards, as OnDocumentSearchClear does.
void CFaqSortWnd::ClearDocumentSearch() {
    if (m_fileSearchEdit) {
        m_fileSearchEdit->SetText(u"");
    }
    m_documentSearch.clear();
    if (m_fileSearchClear) {
        m_fileSearchClear->SetVisible(false);
    }
    if (m_fileList) {
        m_fileList->RemoveAll();
    }
}

void CFaqSortWnd::OnEmptyDocumentAdd(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK) {
        return;
    }
    // The add button posts the same command id as the menus, so it goes through OnDocumentCommand
    // like a menu choice.
    if (m_documentScope == kDocumentsCloud) {
        PostToSelf(WM_COMMAND, TREE_ITEM_CLOUD_FILE_ADD);
    } else {
        PostToSelf(WM_COMMAND, TREE_ITEM_LOCAL_FILE_ADD);
    }
}

// --- Commands and messages ---

bool CFaqSortWnd::OnDocumentCommand(UINT command) {
    // An id of -1 becomes an all-ones WPARAM. The intptr_t casts in OpenDocumentDialog turn it
    // back into -1.
    const auto categoryId = static_cast<WPARAM>(m_documentCategoryId);
    switch (command) {
    case TREE_ITEM_LOCAL_FILE_ADD:
        PostToSelf(WM_SHOW_ADD_LOCAL_FILE);
        return true;
    case TREE_ITEM_LOCAL_FILE_CATE_ADD:
        PostToSelf(WM_SHOW_ADD_LOCAL_FILE_CATE, categoryId);
        return true;
    case TREE_ITEM_LOCAL_FILE_CATE_MODIFY:
        PostToSelf(WM_SHOW_MOD_LOCAL_FILE_CATE, categoryId);
        return true;
    case TREE_ITEM_LOCAL_FILE_CATE_DELETE:
        DeleteLocalDocumentCategory();
        return true;
    case TREE_ITEM_CLOUD_FILE_ADD:
        PostToSelf(WM_SHOW_ADD_CLOUD_FILE);
        return true;
    case TREE_ITEM_CLOUD_FILE_CATE_ADD:
        PostToSelf(WM_SHOW_ADD_CLOUD_FILE_CATE);
        return true;
    case TREE_ITEM_CLOUD_FILE_CATE_MODIFY:
        PostToSelf(WM_SHOW_MOD_CLOUD_FILE_CATE);
        return true;
    case TREE_ITEM_CLOUD_FILE_CATE_DELETE:
        DeleteCloudDocumentCategory();
        return true;
    case TREE_ITEM_CLOUD_FILE_CATE_SORT:
        PostToSelf(WM_SHOW_SORT_CLOUD_FILE_CATE);
        return true;
    default:
        break;
    }
    // The filter is the offset from the first filter id; for example, TREE_ITEM_FILE_FILTER_FIRST
    // + 3 selects filter 3, pictures. A false return leaves the command to the caller.
    if (command >= TREE_ITEM_FILE_FILTER_FIRST && command <= TREE_ITEM_FILE_FILTER_LAST) {
        m_documentFilter = static_cast<int>(command - TREE_ITEM_FILE_FILTER_FIRST);
        RebuildDocumentList();
        return true;
    }
    return false;
}

void CFaqSortWnd::DeleteLocalDocumentCategory() {
    GlobalData& data = GlobalData::GetInstance();
    // Only a selected local category with a positive id can be deleted. The id is copied before
    // the question box, whose own message loop may rebuild the cache.
    if (m_documentCategoryId <= 0 || m_documentScope != kDocumentsLocal) {
        return;
    }
    const DocumentCate* category = data.documentConf.FindCategory(m_documentCategoryId, false);
    if (!category || category->Id <= 0) {
        return;
    }
    const int id = category->Id;
    const std::u16string question = u"确实要删除本地文档分类吗？\n\n本地文档分类：" + category->Name +
                                    u"\n\n提示：该分类下的本地文档都将被移除！！！\n提示：本地文档关联的电脑文件不受影响";
    if (ShowMessageBox(nullptr, question, kProductCaption, MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    DatabaseManager::GetInstance().DeleteLocalFileGroup(id);
    data.ReloadDocumentCache();
    // After deletion the selection becomes id 0 in local scope. RebuildDocumentTree highlights a
    // node with id 0 and the local key if one exists, otherwise the first node.
    m_documentCategoryId = 0;
    m_documentScope = kDocumentsLocal;
    RebuildDocumentTree();
    RebuildDocumentList();
}

void CFaqSortWnd::DeleteCloudDocumentCategory() {
    GlobalData& data = GlobalData::GetInstance();
    if (m_documentCategoryId <= 0 || m_documentScope != kDocumentsCloud) {
        return;
    }
    const DocumentCate* category = data.documentConf.FindCategory(m_documentCategoryId, true);
    if (!category || category->Id <= 0) {
        return;
    }
    const int id = category->Id;
    const std::u16string question =
        u"确实要删除云文档分类吗？\n\n云文档分类：" + category->Name + u"\n\n提示：该分类下的云文档都将被移除！！！";
    if (ShowMessageBox(nullptr, question, kProductCaption, MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    // The request is sent synchronously and blocks until the service replies. Code 1 counts as
    // success; then the selection is reset and a sync is posted to refresh the categories.
    const ApiResult<Dummy> result =
        HttpPostJsonResult(ServiceUrl(kApiCloudCategoryDelete), nlohmann::json{{"id", id}}.dump());
    if (result.code == 1) {
        m_documentCategoryId = 0;
        m_documentScope = kDocumentsCloud;
        PostToSelf(WM_PERIOD_SYNC);
        return;
    }
    // On any other code, the code and message are logged, and the message box appends the service
    // message when one is given.
    Logger::GetInstance().Warn("fail to delete cloud cate, error code : " + std::to_string(result.code) +
                               ", message : " + result.message);
    ShowMessageBox(m_hWnd, ErrorWithServiceMessage(u"云文档分类删除失败", result.message), kProductCaption,
                   MB_ICONERROR | MB_SYSTEMMODAL);
}

bool CFaqSortWnd::HandleDocumentMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CLOUD_FILE_DOWNLOADED:
    case WM_LOCAL_FILE_CHANGED:
        // Both messages only rebuild the list, because the categories themselves are unchanged.
        LogReceived(uMsg == WM_CLOUD_FILE_DOWNLOADED ? "WM_CLOUD_FILE_DOWNLOADED" : "WM_LOCAL_FILE_CHANGED");
        RebuildDocumentList();
        return true;
    case WM_FILE_CATE:
        Logger::GetInstance().Info("(Faq Wnd) RECV MSG : WM_FILE_CATE[" + std::to_string(lParam) + "](" +
                                   std::to_string(uMsg) + "|" + std::to_string(wParam) + "|" + std::to_string(lParam) +
                                   ")");
        RebuildDocumentTree();
        // A category moved under another changes what the selected category lists.
        RebuildDocumentList();
        return true;
    case WM_FILE_CATE_MENU:
        LogReceived("WM_FILE_CATE_MENU");
        // The wParam is read back as a signed id, so the -1 posted by OnDocumentTreeEvent arrives
        // as -1.
        ShowDocumentCategoryMenu(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
        return true;
    default:
        return false;
    }
}

// A request is built for each dialog message. The method returns 0 when the target category or
// document is missing, -1 for a message it does not handle, and otherwise ShowRequestedDialog's
// result.
LRESULT CFaqSortWnd::OpenDocumentDialog(UINT message, WPARAM wParam, LPARAM lParam) {
    GlobalData& data = GlobalData::GetInstance();
    const DocumentConf& documents = data.documentConf;
    FaqDialogRequest request;
    request.message = message;
    request.owner = m_hWnd;
    std::u16string_view dialogClass;
    std::u16string title;
    const bool cloudScope = m_documentScope == kDocumentsCloud;
    const bool localScope = m_documentScope == kDocumentsLocal;
    // The current cloud category, for its rename and the sort.
    const DocumentCate* currentCloud =
        cloudScope && m_documentCategoryId >= 1 ? documents.FindCategory(m_documentCategoryId, true) : nullptr;
    if (currentCloud && currentCloud->Id <= 0) {
        currentCloud = nullptr;
    }
    switch (message) {
    case WM_SHOW_ADD_LOCAL_FILE_CATE: {
        dialogClass = u"parlavox_AddLocalFileCateWnd";
        request.caption = u"添加本地文档分类";
        const int id = static_cast<int>(static_cast<intptr_t>(wParam));
        if (const DocumentCate* category = localScope ? documents.FindCategory(id, false) : nullptr) {
            // A new category goes under the parent of a sub-category, or under the category itself
            // when it is top-level. For example, sub-category 12 with parent 5 gives 5, and
            // top-level 5 also gives 5. This keeps local nesting at two levels.
            request.parentId = category->ParentId != 0 ? category->ParentId : category->Id;
        }
        break;
    }
    case WM_SHOW_MOD_LOCAL_FILE_CATE: {
        const int id = static_cast<int>(static_cast<intptr_t>(wParam));
        const DocumentCate* category = id >= 1 ? documents.FindCategory(id, false) : nullptr;
        if (!category || category->Id <= 0) {
            return 0;
        }
        // One category dialog at a time, whichever mode it is in.
        dialogClass = u"parlavox_AddLocalFileCateWnd";
        request.caption = u"修改本地文档分类";
        request.id = category->Id;
        request.text = category->Name;
        request.parentId = category->ParentId;
        request.hasChildren = data.DocumentCateHasChildren(category->Id);
        break;
    }
    case WM_SHOW_ADD_LOCAL_FILE:
        dialogClass = u"parlavox_AddLocalFileWnd";
        request.caption = kTitleAddLocalFile;
        // New local files go into the selected category only when the scope is local; otherwise
        // the category is 0.
        request.id = localScope ? m_documentCategoryId : 0;
        request.acceptLocalFiles = [this, hwnd = m_hWnd](const std::vector<DocumentInfo>& files) {
            // The program may have closed this window while the dialog's loop ran.
            if (IsWindow(hwnd)) {
                AddLocalFiles(files);
            }
        };
        break;
    case WM_SHOW_ADD_CLOUD_FILE_CATE:
        dialogClass = u"parlavox_AddCloudFileCateWnd";
        request.caption = u"添加云文档分类";
        break;
    case WM_SHOW_MOD_CLOUD_FILE_CATE:
        if (!currentCloud) {
            return 0;
        }
        dialogClass = u"parlavox_AddCloudFileCateWnd";
        request.caption = u"修改云文档分类";
        request.id = currentCloud->Id;
        request.text = currentCloud->Name;
        break;
    case WM_SHOW_SORT_CLOUD_FILE_CATE:
        if (!currentCloud) {
            return 0;
        }
        dialogClass = u"parlavox_SortCateWnd";
        request.caption = kTitleSortCloudCate;
        title = request.caption;
        request.kind = 2;
        break;
    case WM_SHOW_ADD_CLOUD_FILE:
        dialogClass = u"parlavox_AddCloudFileWnd";
        request.caption = kTitleAddCloudFile;
        request.id = cloudScope ? m_documentCategoryId : 0;
        break;
    case WM_SHOW_DOWNLOAD_CLOUD_FILE: {
        dialogClass = u"parlavox_ProgressWnd";
        request.caption = kTitleProgress;
        request.text = lParam == 1 ? kMsgFaqCloudFileNotDownloaded : kMsgCloudFileNotDownloaded;
        // The ids come either from copied document records, as posted by OnDocumentListNotify, or
        // from a plain id list, whichever was attached to the message.
        if (auto list = TakeMessageValue<std::vector<DocumentInfo>>()) {
            for (const DocumentInfo& document : *list) {
                request.documentIds.push_back(document.ServerId);
            }
        } else if (auto ids = TakeMessageValue<std::vector<int32_t>>()) {
            request.documentIds.assign(ids->begin(), ids->end());
        }
        break;
    }
    case WM_SHOW_MOD_FILE: {
        const std::optional<std::u16string> path = TakeMessageValue<std::u16string>();
        const DocumentInfo* document = path ? documents.FindDocumentByLocalPath(*path) : nullptr;
        if (!document) {
            return 0;
        }
        request.caption = kTitleModFile;
        // The dialog gets the document's server id, category, file name, path and cloud flag, read
        // from the cache at the time the message is handled.
        request.id = document->ServerId;
        request.parentId = document->CategoryId;
        request.text = document->FileName;
        request.path = document->FilePath;
        request.cloud = document->IsCloud;
        break;
    }
    default:
        return -1;
    }
    return ShowRequestedDialog(request, dialogClass, title);
}
