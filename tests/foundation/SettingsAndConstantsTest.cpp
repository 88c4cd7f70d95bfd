/*
 * Checks how service and web addresses are built from settings whose value comes, in rising
 * precedence, from a built-in default, the environment and a value set by the program, and checks
 * fixed texts and window class names. Settings are shared by the whole process, so each test
 * resets what it sets.
 */
#include "foundation/AppSettings.h"
#include "foundation/Constants.h"
#include "foundation/Endpoints.h"
#include "foundation/UiTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(AppSettings, ServiceBaseChangesEveryEndpoint) {
    EXPECT_EQ(ServiceUrl(kApiLogin), u"https://api.verbika.com/client/login");
    // The base given ends in a slash and the result holds a single one, so ServiceUrl joins the
    // parts without doubling it.
    AppSettings::Set(settings::kServiceBase, "https://127.0.0.1:8443/");
    EXPECT_EQ(ServiceUrl(kApiLogin), u"https://127.0.0.1:8443/client/login");
    EXPECT_EQ(ServiceUrl(kApiSupportImV2), u"https://127.0.0.1:8443/client/support/im/v2");
    AppSettings::Reset(settings::kServiceBase);
    EXPECT_EQ(ServiceUrl(kApiCategorySync), u"https://api.verbika.com/client/category/sync");
}

TEST(AppSettings, EnvironmentOverridesTheDefault) {
    // This is the variable name the setenv call below must use for the override to take effect.
    EXPECT_EQ(AppSettings::EnvironmentName(settings::kWebSiteBase), "PARLAVOX_WEB_SITE_BASE");
    ::setenv("PARLAVOX_WEB_SITE_BASE", "https://web.test", 1);
    EXPECT_EQ(HomePageUrl(), u"https://web.test?from=pc2");
    EXPECT_EQ(WebSiteUrl(kPageContact), u"https://web.test/contact.html");
    // A value set by the program wins over the environment.
    AppSettings::Set(settings::kWebSiteBase, "https://set.test");
    EXPECT_EQ(WebSiteUrl(kPageTerm), u"https://set.test/term.html");
    AppSettings::Reset(settings::kWebSiteBase);
    ::unsetenv("PARLAVOX_WEB_SITE_BASE");
    EXPECT_EQ(HomePageUrl(), u"https://www.verbika.com?from=pc2");
    // The help site keeps its trailing slash: it is opened unchanged.
    EXPECT_EQ(HelpSiteUrl(), u"https://help.verbika.com/");
}

TEST(AppSettings, BuiltInSecretsHaveTheirFixedForms) {
    // Only lengths and the hex form of the AES key are checked, so the values themselves are not
    // pinned here.
    EXPECT_EQ(settings::kDatabaseKey.defaultValue.size(), 39u);
    EXPECT_EQ(settings::kAesKey.defaultValue.size(), 32u);
    EXPECT_EQ(settings::kAesKey.defaultValue.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    EXPECT_EQ(settings::kAesIv.defaultValue.size(), 16u);
    EXPECT_EQ(settings::kSkinPassword.defaultValue.size(), 41u);
    // Each of these five declarations must carry the secret flag; the key is streamed to name a
    // failing one.
    for (const SettingDecl* decl : {&settings::kDatabaseKey, &settings::kAesKey, &settings::kAesIv,
                                    &settings::kAppToken, &settings::kSkinPassword}) {
        EXPECT_TRUE(decl->secret) << decl->key;
    }
}

TEST(Constants, ComposedTexts) {
    ASSERT_EQ(kCatePathSeparator.size(), 3u);
    // The separator is an arrow with an ideographic space, U+3000, on each side.
    EXPECT_EQ(kCatePathSeparator[0], u'\u3000');
    EXPECT_EQ(kCatePathSeparator[1], u'▶');
    EXPECT_EQ(kCatePathSeparator[2], u'\u3000');
    EXPECT_EQ(ImageSizeMessage(), u"图片添加失败（图片分辨率过大）\n\n- 图片大小限制在 20 MB以内\n- "
                                  u"图片高或者宽不能超过 16380 像素");
    EXPECT_EQ(kReservedHotkeys.size(), 13u);
    EXPECT_EQ(kReservedHotkeys.back(), u"Alt_F4");
    EXPECT_EQ(kGlyphFolder, u"\U0001F4C1");
}

TEST(UiTexts, WindowClassNames) {
    EXPECT_EQ(WindowClassNameOf(u"CAddFaqItemWnd"), u"parlavox_AddFaqItemWnd");
    EXPECT_EQ(WindowClassNameOf(u"CFaqSortWnd"), u"parlavox_FaqListWnd");
    EXPECT_EQ(WindowClassNameOf(u"CMiniChatDialog"), u"parlavox_MiniChatWnd");
    EXPECT_EQ(WindowClassNameOf(u"CRegisterWebWnd"), u"parlavox_WebBrowserWnd");
    EXPECT_EQ(WindowClassNameOf(u"CMainWnd"), u"parlavoxWnd");
    // Every window in kRuleWindows follows the plain rule, leading unit dropped and fixed prefix
    // added, unlike the renamed ones checked above.
    for (const std::u16string_view window : kRuleWindows) {
        EXPECT_EQ(WindowClassNameOf(window), u"parlavox_" + std::u16string(window.substr(1)));
    }
    EXPECT_EQ(AddCateFirstMessage(2), kMsgAddCateFirstMode2);
    EXPECT_EQ(AddCateFirstMessage(1), kMsgAddCateFirst);
}

} // namespace
