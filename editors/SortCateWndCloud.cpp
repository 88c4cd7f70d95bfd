// The cloud-document categories in the sort dialog: listed from the document cache and sent to
// the service directly, so that a refused order leaves the dialog open to try again.
#include "editors/SortCateWnd.h"

#include "data/DocumentConf.h"
#include "editors/CateListItemUI.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

void CSortCateWnd::BuildCloudRows() {
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    if (documents.Roots.size() != 2) {
        return;
    }
    for (const auto& category : documents.Roots[0]->SubCates) {
        if (category->Cloud) {
            AddRow(category->Id, category->ShowOrder, category->Name);
        }
    }
}

void CSortCateWnd::SortCloudCategories() {
    const ApiResult<Dummy> result =
        HttpPostJsonResult(ServiceUrl(kApiCloudCategorySort), nlohmann::json{{"ids", RowIds()}}.dump());
    if (result.code == 1) {
        if (m_fields.owner) {
            ::PostMessage(m_fields.owner, WM_PERIOD_SYNC, 0, 0);
        }
        Close(1);
        return;
    }
    Logger::GetInstance().Warn("fail to sort cloud cate, error code : " + std::to_string(result.code) +
                               ", message : " + result.message);
    std::u16string text = u"云文档分类排序失败";
    if (!result.message.empty()) {
        text += u"\n\n- " + Utf8ToUtf16(result.message);
    }
    ShowMessageBox(nullptr, text, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
}
