/*
 * Checks CWebExternalTable, which maps method names called from a web page onto a fixed table of
 * typed handlers bound to one object. Page supplies the table: two methods with declared argument
 * types, whose handlers record the call and store what they received. The tests look names up
 * without regard to case, giving one-based ids, and call by name or by id. Wrong counts, wrong
 * types, unknown names or named arguments come back as dispatch errors without any handler
 * running, while accepted arguments are converted to the declared types.
 */
#include "platform/dui/WebExternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Page {
    std::vector<std::string> calls;
    std::u16string text;
    int32_t number = 0;

    // A single static table shared by every CWebExternalTable in the tests. Its order sets the
    // ids: StartLogin 1, OnClose 2.
    static const std::vector<WebExternalMethod<Page>>& Methods() {
        static const std::vector<WebExternalMethod<Page>> methods = {
            {u"StartLogin",
             {WebArgType::String, WebArgType::String},
             [](Page& self, const std::vector<WebArg>& args) {
                 self.calls.push_back("StartLogin");
                 // Joins both strings with | so the test sees each value and their order.
                 self.text = std::get<std::u16string>(args[0]) + u"|" + std::get<std::u16string>(args[1]);
             }},
            {u"OnClose",
             {WebArgType::Int32},
             [](Page& self, const std::vector<WebArg>& args) {
                 self.calls.push_back("OnClose");
                 self.number = std::get<int32_t>(args[0]);
             }},
        };
        return methods;
    }
};

TEST(WebExternal, NamesMatchWithoutCaseAndIdsCountFromOne) {
    Page page;
    CWebExternalTable<Page> external(page, Page::Methods());
    EXPECT_EQ(external.GetIDOfName(u"StartLogin"), 1);
    EXPECT_EQ(external.GetIDOfName(u"startlogin"), 1);
    EXPECT_EQ(external.GetIDOfName(u"onclose"), 2);
    EXPECT_EQ(external.GetIDOfName(u"ONCLOSE"), 2);
    EXPECT_EQ(external.GetIDOfName(u"OnClos"), DISPID_UNKNOWN);
    EXPECT_EQ(external.Call(u"Resize", {}), DISP_E_UNKNOWNNAME);
    // Ids outside 1 to 2, both 3 and 0, are not members.
    EXPECT_EQ(external.Invoke(3, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(external.Invoke(0, {}), DISP_E_MEMBERNOTFOUND);
    // The third argument marks named arguments, which are refused even for a valid id and a
    // convertible value.
    EXPECT_EQ(external.Invoke(2, {2.0}, true), DISP_E_NONAMEDARGS);
    EXPECT_TRUE(page.calls.empty());
}

TEST(WebExternal, CountsAndTypesAreCheckedBeforeTheCallAndTextsKeepEveryCharacter) {
    struct Case {
        const char16_t* name;
        std::vector<WebValue> args;
        HRESULT result;
    };
    // Counts are checked against the declared list first, then each value against its type. An
    // empty value, a non-numeric string and 1e12, which is beyond the Int32 range, all mismatch.
    const std::vector<Case> cases = {
        {u"StartLogin", {std::u16string(u"only-one")}, DISP_E_BADPARAMCOUNT},
        {u"StartLogin", {}, DISP_E_BADPARAMCOUNT},
        {u"OnClose", {2.0, 3.0}, DISP_E_BADPARAMCOUNT},
        {u"OnClose", {std::monostate{}}, DISP_E_TYPEMISMATCH},
        {u"OnClose", {std::u16string(u"two")}, DISP_E_TYPEMISMATCH},
        {u"OnClose", {1e12}, DISP_E_TYPEMISMATCH},
        {u"StartLogin", {std::u16string(u"a"), std::monostate{}}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        Page page;
        CWebExternalTable<Page> external(page, Page::Methods());
        // Every call is refused before its handler runs, so calls stays empty.
        EXPECT_EQ(external.Call(c.name, c.args), c.result) << DispatchErrorName(c.result);
        EXPECT_TRUE(page.calls.empty());
    }
    Page page;
    CWebExternalTable<Page> external(page, Page::Methods());
    // Characters outside every old code page, and an emoji beyond 16 bits.
    ASSERT_EQ(external.Call(u"startLOGIN", {std::u16string(u"admin@ğü한"), std::u16string(u"密码\U0001F600")}), S_OK);
    EXPECT_EQ(page.text, u"admin@ğü한|密码\U0001F600");
    // Accepted conversions: " 2 " becomes Int32 2, 2.5 also gives 2, true gives -1, and the
    // doubles 1.0 and 800.5 become the strings "1" and "800.5".
    ASSERT_EQ(external.Call(u"onclose", {std::u16string(u" 2 ")}), S_OK);
    EXPECT_EQ(page.number, 2);
    ASSERT_EQ(external.Call(u"OnClose", {2.5}), S_OK);
    EXPECT_EQ(page.number, 2);
    ASSERT_EQ(external.Call(u"OnClose", {true}), S_OK);
    EXPECT_EQ(page.number, -1);
    ASSERT_EQ(external.Call(u"StartLogin", {1.0, 800.5}), S_OK);
    EXPECT_EQ(page.text, u"1|800.5");
    // DispatchErrorName gives the constant's name for an error and an empty string for S_OK.
    EXPECT_EQ(DispatchErrorName(DISP_E_BADPARAMCOUNT), "DISP_E_BADPARAMCOUNT");
    EXPECT_EQ(DispatchErrorName(S_OK), "");
}

} // namespace
