/*
 * Maps a window's C++ class name to the class name it registers under. Four names have fixed
 * results; any other loses one leading "C" and gets the shared prefix, so "CLoginWnd" ends in
 * "LoginWnd", and a name without "C" keeps all its letters.
 */
#include "foundation/UiTexts.h"

std::u16string WindowClassNameOf(std::u16string_view cppClassName) {
    if (cppClassName == u"CFaqSortWnd") {
        return std::u16string(kClassFaqSortWnd);
    }
    if (cppClassName == u"CMiniChatDialog") {
        return std::u16string(kClassMiniChatDialog);
    }
    if (cppClassName == u"CRegisterWebWnd") {
        return std::u16string(kClassRegisterWebWnd);
    }
    if (cppClassName == u"CMainWnd") {
        return std::u16string(kClassMainWnd);
    }
    if (!cppClassName.empty() && cppClassName.front() == u'C') {
        cppClassName.remove_prefix(1);
    }
    return u"parlavox_" + std::u16string(cppClassName);
}
