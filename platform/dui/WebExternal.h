#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The scriptable object a window offers to its embedded page as window.external: a table of
// methods looked up by name without regard to case, called with their arguments converted to the
// parameter types, answering with the dispatch error codes of the first platform.

using DISPID = int32_t;
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
inline constexpr DISPID DISPID_UNKNOWN = -1;

// "DISP_E_BADPARAMCOUNT" and the like; "" for S_OK.
std::string DispatchErrorName(HRESULT result);

// A value as a page passes it: nothing (null, undefined), a boolean, a number or a text.
using WebValue = std::variant<std::monostate, bool, double, std::u16string>;
enum class WebArgType { Int32, String };
using WebArg = std::variant<int32_t, std::u16string>;

// The value converted to the parameter type; false when it cannot be (a text that is no whole
// number, a number out of range, nothing at all).
bool ConvertWebValue(const WebValue& value, WebArgType type, WebArg& out);

class IWebExternal {
public:
    virtual ~IWebExternal() = default;
    virtual DISPID GetIDOfName(std::u16string_view name) const = 0;
    // Arguments in the order the page wrote them.
    virtual HRESULT Invoke(DISPID id, const std::vector<WebValue>& args, bool namedArgs = false) = 0;
    // Name lookup and call in one.
    HRESULT Call(std::u16string_view name, const std::vector<WebValue>& args) {
        const DISPID id = GetIDOfName(name);
        return id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : Invoke(id, args);
    }
};

// One entry of a window's method table: the bound function gets the window first.
template <class T> struct WebExternalMethod {
    std::u16string_view name;
    std::vector<WebArgType> params;
    void (*call)(T& self, const std::vector<WebArg>& args);
};

// Locale-free comparison of ASCII letters without regard to case.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);

// The dispatch over a method table shared by all windows of a class; the dispatch id of an entry
// is its position counted from 1.
template <class T> class CWebExternalTable final : public IWebExternal {
public:
    CWebExternalTable(T& self, const std::vector<WebExternalMethod<T>>& methods) : m_self(self), m_methods(methods) {}

    DISPID GetIDOfName(std::u16string_view name) const override {
        for (size_t i = 0; i < m_methods.size(); ++i) {
            if (EqualsIgnoringCase(m_methods[i].name, name)) {
                return static_cast<DISPID>(i + 1);
            }
        }
        return DISPID_UNKNOWN;
    }

    HRESULT Invoke(DISPID id, const std::vector<WebValue>& args, bool namedArgs = false) override {
        if (id < 1 || static_cast<size_t>(id) > m_methods.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (namedArgs) {
            return DISP_E_NONAMEDARGS;
        }
        const WebExternalMethod<T>& method = m_methods[static_cast<size_t>(id) - 1];
        if (args.size() != method.params.size()) {
            return DISP_E_BADPARAMCOUNT;
        }
        std::vector<WebArg> converted(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            if (!ConvertWebValue(args[i], method.params[i], converted[i])) {
                return DISP_E_TYPEMISMATCH;
            }
        }
        method.call(m_self, converted);
        return S_OK;
    }

private:
    T& m_self;
    const std::vector<WebExternalMethod<T>>& m_methods;
};
