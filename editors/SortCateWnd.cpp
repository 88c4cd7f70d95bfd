/*
 * Shows one level of categories as draggable rows and sends their new order when the user
 * finishes. InitWindow looks up the list once and fills it: from the FAQ cache for kind 1, or
 * through BuildCloudRows for kind 2. Each row's drag-end notice goes to OnDragEnd, which moves the
 * row by the number of row heights it was dragged. Finish compares the rows' show orders to see
 * whether anything moved. It then sorts cloud categories directly, queues one sort task for reply
 * categories, or just closes. Any other kind lists no rows and closes without sending. m_list may
 * stay null, so every method checks it.
 */
#include "editors/SortCateWnd.h"

#include "data/KnowledgeNode.h"
#include "editors/CateListItemUI.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"

#include <algorithm>

namespace {
constexpr int kRowHeight = 25;
} // namespace

CSortCateWnd::CSortCateWnd(SortCateFields fields, EditorServices services)
    : m_fields(std::move(fields)), m_services(std::move(services)) {}

CSortCateWnd::~CSortCateWnd() = default;

void CSortCateWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_fields.title);
    }
    m_list = m_pm.FindControl<CListUI>(u"cate_listtree");
    // The close button finishes with code 1 and may send the order. The close box closes with code
    // 2 and sends nothing.
    BindClick(m_pm, u"closebtn", [this] { Finish(); });
    BindClick(m_pm, u"closebox", [this] { Close(2); });
    BuildRows();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CSortCateWnd::BuildRows() {
    if (m_list && m_fields.kind == 2) {
        BuildCloudRows();
        return;
    }
    if (!m_list || m_fields.kind != 1) {
        return;
    }
    const KnowledgeNode* level = GlobalData::GetInstance().faqConf.RootOf(m_fields.scope);
    if (!level) {
        return;
    }
    // A parentId of 0 keeps the root, so the top-level categories are listed.
    if (m_fields.parentId >= 1) {
        // A parent no longer in the cache: its level is the top level.
        for (const auto& top : level->SubCates) {
            if (top->Id == m_fields.parentId) {
                level = top.get();
                break;
            }
        }
    }
    for (const auto& category : level->SubCates) {
        // Only categories of the dialog's scope are listed. In group scope they must also belong
        // to the dialog's group.
        if (category->Type != m_fields.scope || (m_fields.scope == 3 && category->GroupId != m_fields.groupId)) {
            continue;
        }
        AddRow(category->Id, category->ShowOrder, category->AnswerOrName);
    }
}

void CSortCateWnd::AddRow(int id, int showOrder, const std::u16string& name) {
    auto row = std::make_unique<CCateListItemUI>();
    row->CreateItem(id, showOrder, name);
    CCateListItemUI* raw = row.get();
    // The list owns the row after Add, so the lambda keeps only the raw pointer to tell OnDragEnd
    // which row was dragged.
    row->OnNotify += [this, raw](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_DRAGEND) {
            OnDragEnd(raw);
        }
        return true;
    };
    m_list->Add(std::move(row));
}

CCateListItemUI* CSortCateWnd::GetRow(int index) const {
    return m_list ? dynamic_cast<CCateListItemUI*>(m_list->GetItemAt(index)) : nullptr;
}

std::vector<int> CSortCateWnd::RowIds() const {
    std::vector<int> ids;
    for (int i = 0; m_list && i < m_list->GetCount(); ++i) {
        if (const CCateListItemUI* row = GetRow(i)) {
            ids.push_back(row->GetId());
        }
    }
    return ids;
}

void CSortCateWnd::OnDragEnd(CCateListItemUI* row) {
    const int from = m_list ? m_list->GetItemIndex(row) : -1;
    // A row no longer in the list is not moved; the list is only redrawn.
    if (from < 0) {
        if (m_list) {
            m_list->Invalidate();
        }
        return;
    }
    const GlobalData& data = GlobalData::GetInstance();
    // The step is one row height, scaled for DPI when that is on, and never below 1 so the
    // division cannot fail.
    const int step = std::max(1, data.adaptDpi ? data.ScaleToDpi(kRowHeight) : kRowHeight);
    const int startY = row->GetDownPoint().y;
    const int currentY = row->GetLastPoint().y;
    // Whole rows dragged, truncated. With a step of 25, dragging from y=100 to y=160 gives 60/25 =
    // 2, so the row moves two places down. The target is clamped to the first and last index.
    const int rows = std::abs(currentY - startY) / step;
    const int to = std::clamp(currentY > startY ? from + rows : from - rows, 0, m_list->GetCount() - 1);
    // A drag shorter than one row height leaves the order as it was.
    if (to == from) {
        m_list->Invalidate();
        return;
    }
    m_list->SetItemIndex(row, to);
    m_list->SelectItem(to);
}

void CSortCateWnd::Finish() {
    const int count = m_list ? m_list->GetCount() : 0;
    // With fewer than two rows there is nothing to reorder.
    if (count < 2) {
        Close(1);
        return;
    }
    bool unchanged = true;
    for (int i = 1; i < count; ++i) {
        // The order counts as unchanged only while show orders rise strictly from row to row. For
        // example, show orders 2,1,3 in display order fail at the second row and count as changed.
        if (GetRow(i)->GetShowOrder() <= GetRow(i - 1)->GetShowOrder()) {
            unchanged = false;
            break;
        }
    }
    if (!unchanged && m_fields.kind == 2) {
        SortCloudCategories();
        return;
    }
    if (unchanged || m_fields.kind != 1) {
        Close(1);
        return;
    }
    // The ids in their new display order, comma-separated, such as "5,3,8".
    std::string ids;
    for (const int id : RowIds()) {
        if (!ids.empty()) {
            ids += ',';
        }
        ids += std::to_string(id);
    }
    std::map<std::string, std::string> fields{{"type", std::to_string(m_fields.scope)}, {"categoryIds", ids}};
    // The group owner id is sent only when the user is not lacking the "edit:group" permission on
    // that group.
    if (m_fields.scope == 3 && !GlobalData::GetInstance().LacksPermission(m_fields.groupId, "edit:group")) {
        fields["ownerId"] = std::to_string(m_fields.groupId);
    }
    if (m_services.queueTask) {
        m_services.queueTask(MakeEditTask(14, 2, kApiCategoryUpdateSort, std::move(fields), m_fields.owner));
    } else {
        Logger::GetInstance().Warn("(Sort Cate Wnd) no task queue: the order stays as it was");
    }
    // The dialog closes even when no task could be queued.
    Close(1);
}

int OpenSortCateWnd(const SortCateFields& fields) {
    auto* window = WindowImplBase::New<CSortCateWnd>(fields);
    // Returns -1 when the window cannot be created; otherwise it returns ShowModal's code.
    if (!window->Create(fields.owner, fields.title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
