/*
 * Sets up the program's windows and names their layout files. InitWindow switches the paint
 * manager to the monitor DPI when enabled and loads the program icon twice, once for the big slot
 * and once for the small slot; the destructor destroys both handles. SkinFileOf maps a C++ class
 * name to its layout file, and three classes have fixed names.
 */
#include "foundation/CustomWindowImplBase.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "platform/win/SystemInfo.h"

namespace {

// Rounds up to a multiple of 16, e.g. 32 stays 32 and 33 becomes 48.
int RoundUpTo16(int value) {
    return (value + 15) / 16 * 16;
}

} // namespace

CustomWindowImplBase::~CustomWindowImplBase() {
    if (m_hIconSmall) {
        DestroyIcon(m_hIconSmall);
        m_hIconSmall = nullptr;
    }
    if (m_hIconBig) {
        DestroyIcon(m_hIconBig);
        m_hIconBig = nullptr;
    }
}

void CustomWindowImplBase::InitWindow() {
    const GlobalData& data = GlobalData::GetInstance();
    // At 100 percent scale, or with adaptation off, the manager keeps its default DPI.
    if (data.adaptDpi && data.dpiScale != 100) {
        m_pm.SetDPI(data.monitorDpi);
    }
    const int cx = RoundUpTo16(GetSystemMetrics(SM_CXICON));
    const int cy = RoundUpTo16(GetSystemMetrics(SM_CYICON));
    // Both sizes get the large picture, as the window has always been given it.
    m_hIconBig = LoadIconImage(kProgramIconImage, cx, cy);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIconBig));
    // A second handle is loaded so that each slot owns its own icon and the destructor can destroy
    // the two independently.
    m_hIconSmall = LoadIconImage(kProgramIconImage, cx, cy);
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
}

void CustomWindowImplBase::EnableBody(bool enable) {
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(enable);
    }
}

std::u16string FaqSortSkinFile(int cateMode) {
    return cateMode == 2 ? u"FaqSortList2.xml" : u"FaqSortList.xml";
}

std::u16string SkinFileOf(std::u16string_view cppClassName) {
    // The category layout is read from the configuration at each call, so a changed cateMode
    // applies to windows created afterwards.
    if (cppClassName == u"CFaqSortWnd") {
        return FaqSortSkinFile(ConfigManager::GetInstance().GetSystemSetting().cateMode);
    }
    if (cppClassName == u"CMiniChatDialog") {
        return u"MiniChatWnd.xml";
    }
    if (cppClassName == u"CRegisterWebWnd") {
        return u"WebBrowserWnd.xml";
    }
    // "CAddFaqCateWnd" gives "AddFaqCateWnd.xml"; a name without a leading "C" is used whole.
    if (!cppClassName.empty() && cppClassName.front() == u'C') {
        cppClassName.remove_prefix(1);
    }
    return std::u16string(cppClassName) + u".xml";
}
