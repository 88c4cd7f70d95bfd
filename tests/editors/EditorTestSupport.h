#pragma once

// The fixture of the editing dialogs: the stand-in, an account database holding a small knowledge
// base, the agent's rights, the HTTP task thread, and a window that stands for the knowledge-base
// window and keeps what the dialogs forward to it.

#include "SyncTestSupport.h"

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"

#include <gmock/gmock.h>

namespace editortest {

using namespace synctest;

// Names of exactly 20 and 21 characters.
inline const std::u16string kName20 = u"一二三四五六七八九十一二三四五六七八九十";
inline const std::u16string kName21 = kName20 + u"甲";

class EditorTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        // Private: two long-named top-level categories and 售后 with its sub-category 退货. Public:
        // 售前. Group: 一组 of department 7 and 二组 of department 8.
        View().Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
                    "(1, '售前', 1, 0, 1, 0), (2, '" +
                    Utf16ToUtf8(kName20) + "', 2, 0, 1, 0), (3, '" + Utf16ToUtf8(kName21) +
                    "', 2, 0, 2, 0), (4, '售后', 2, 0, 3, 0), (5, '退货', 2, 4, 1, 0), "
                    "(6, '一组', 3, 0, 1, 7), (7, '二组', 3, 0, 2, 8)");
        View().Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, GroupId) VALUES "
                    "(10, 2, 5, '退货流程', '七天无理由退货', 1, 0), (11, 2, 4, '发票', '可以开发票', 1, 0)");
        GlobalData& data = GlobalData::GetInstance();
        LoginUser& user = data.loginUser.loginInfo.user;
        user.groupId = 7;
        user.groups = {UserGroup{7, "一组", false, 0, {"edit:group"}}, UserGroup{8, "二组", false, 0, {"edit:group"}}};
        data.canEditPublic = true;
        data.canEditPrivate = true;
        data.canEditGroup = true;
        data.ReloadFaqCache();
        TaskManager::GetInstance().StartHttpThread();
        m_owner = std::make_unique<ResultWindow>();
    }
    void TearDown() override {
        for (const HWND hwnd : m_windows) {
            if (IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        Ui().PumpUntilIdle();
        m_owner.reset();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditPublic = false;
        data.canEditPrivate = false;
        data.canEditGroup = false;
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    // Makes a dialog as its opener does, without the modal run.
    template <class T, class Fields> T* Make(const Fields& fields, std::u16string_view title) {
        auto* window = WindowImplBase::New<T>(fields);
        const HWND hwnd = window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        return window;
    }
    static bool Closed(HWND hwnd) { return !IsWindow(hwnd); }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const MessageBoxRequest& request : const_cast<EditorTest*>(this)->Ui().MessageBoxes().Requests()) {
            texts.push_back(request.text);
        }
        return texts;
    }
    HWND Owner() const { return m_owner->Handle(); }
    ResultWindow& OwnerGot() { return *m_owner; }

    std::vector<HWND> m_windows;
    std::unique_ptr<ResultWindow> m_owner;
};

} // namespace editortest
