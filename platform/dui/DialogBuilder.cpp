/*
 * Turns an XML layout into a tree of controls. Parse loads either inline XML or a named skin
 * resource into a buffer that rapidxml parses in place. Create then branches on the top element: a
 * Window first has its attributes, fonts and defaults applied to the paint manager and then its
 * children built, while any other element is built as the single subtree. BuildElement makes a
 * control from the built-in table or the callback, applies the manager's defaults for that class
 * and then its own attributes, attaches it, and recurses. Include elements pull in other layouts,
 * up to a fixed nesting depth.
 */
#include "platform/dui/DialogBuilder.h"

#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/CheckListUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/ListLabelElementUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/TreeNodeUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/dui/WebBrowserUI.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"

#include <rapidxml/rapidxml.hpp>

#include <QString>

#include <cstring>
#include <functional>
#include <map>

namespace {

using Node = rapidxml::xml_node<char>;

// Each Include adds one level; at this depth a further Include is skipped instead of parsed, which
// also ends self-including layouts.
constexpr int kMaxIncludeDepth = 8;

// Takes the explicit length from rapidxml's name_size or value_size and converts the UTF-8 bytes
// to UTF-16.
std::u16string Utf16(const char* text, size_t size) {
    return QString::fromUtf8(text, static_cast<qsizetype>(size)).toStdU16String();
}

std::u16string NameOf(const Node* node) {
    return Utf16(node->name(), node->name_size());
}

// A missing attribute and an empty one both give an empty string.
std::u16string Attr(const Node* node, const char* name) {
    const auto* attr = node->first_attribute(name);
    return attr ? Utf16(attr->value(), attr->value_size()) : std::u16string();
}

// A parsed layout; the buffer must outlive the document's nodes.
struct ParsedLayout {
    // rapidxml parses in place, so node names and values point into this buffer; it is declared
    // before the document and is therefore destroyed after it.
    std::vector<char> buffer;
    rapidxml::xml_document<char> document;
};

class Builder {
public:
    // m_error refers to the caller's string, which must outlive the builder; every Parse failure,
    // including one in an include, writes its message there.
    Builder(IDialogBuilderCallback* callback, CPaintManagerUI* manager, std::string& error)
        : m_callback(callback), m_manager(manager), m_error(error) {}

    std::unique_ptr<ParsedLayout> Parse(std::u16string_view xml) {
        std::string text;
        // Text that starts with '<' is taken as XML; anything else, an empty view included, is
        // looked up as a layout resource name.
        if (!xml.empty() && xml.front() == u'<') {
            text = ToUtf8Text(xml);
        } else {
            std::optional<std::string> bytes = CPaintManagerUI::LoadResource(xml);
            if (!bytes) {
                m_error = "layout not found: " + ToUtf8Text(xml);
                return nullptr;
            }
            text = std::move(*bytes);
        }
        // A UTF-8 byte order mark is dropped so that the parser sees '<' first.
        if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
            text.erase(0, 3);
        }
        auto parsed = std::make_unique<ParsedLayout>();
        parsed->buffer.assign(text.begin(), text.end());
        // rapidxml needs a zero-terminated, writable string.
        parsed->buffer.push_back('\0');
        try {
            parsed->document.parse<rapidxml::parse_default>(parsed->buffer.data());
        } catch (const rapidxml::parse_error& e) {
            m_error = std::string("layout does not parse: ") + e.what();
            return nullptr;
        }
        // A document with no top node counts as a failure, so callers can use first_node() without
        // a null check.
        if (!parsed->document.first_node()) {
            m_error = "layout is empty";
            return nullptr;
        }
        return parsed;
    }

    // The window part of a layout: its attributes, fonts, defaults and included fonts.
    void ApplyWindow(const Node* window, int depth) {
        // Without a manager nothing here is applied, and an Include nested in the window part is
        // not even parsed.
        if (!m_manager) {
            return;
        }
        // Attributes apply in document order through the manager's setters, so a repeated name
        // ends with its last value; unknown names are ignored.
        for (const auto* attr = window->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::u16string name = Utf16(attr->name(), attr->name_size());
            const std::u16string value = Utf16(attr->value(), attr->value_size());
            if (name == u"size") {
                const SIZE size = ParseSizeAttr(value);
                m_manager->SetInitSize(size.cx, size.cy);
            } else if (name == u"mininfo") {
                const SIZE size = ParseSizeAttr(value);
                m_manager->SetMinInfo(size.cx, size.cy);
            } else if (name == u"maxinfo") {
                const SIZE size = ParseSizeAttr(value);
                m_manager->SetMaxInfo(size.cx, size.cy);
            } else if (name == u"caption") {
                m_manager->SetCaptionRect(ParseRectAttr(value));
            } else if (name == u"sizebox") {
                m_manager->SetSizeBox(ParseRectAttr(value));
            } else if (name == u"defaultfontcolor") {
                m_manager->SetDefaultFontColor(ParseColorAttr(value));
            } else if (name == u"disabledfontcolor") {
                m_manager->SetDefaultDisabledColor(ParseColorAttr(value));
            }
        }
        for (const Node* child = window->first_node(); child; child = child->next_sibling()) {
            const std::u16string name = NameOf(child);
            if (name == u"Font") {
                // Only a Font with an id of 0 or more is registered. A Font without an id can
                // still set the default font, and a missing size defaults to 12.
                const int id = ParseIntAttr(Attr(child, "id"), -1);
                const std::u16string family = Attr(child, "name");
                const int size = ParseIntAttr(Attr(child, "size"), 12);
                const bool bold = ParseBoolAttr(Attr(child, "bold"));
                const bool underline = ParseBoolAttr(Attr(child, "underline"));
                const bool italic = ParseBoolAttr(Attr(child, "italic"));
                if (id >= 0) {
                    m_manager->AddFont(id, family, size, bold, underline, italic);
                }
                if (ParseBoolAttr(Attr(child, "default"))) {
                    m_manager->SetDefaultFont(family, size, bold, underline, italic);
                }
            } else if (name == u"Default") {
                // Stored under the class name, then applied by BuildElement before each control's
                // own attributes.
                m_manager->AddDefaultAttributeList(Attr(child, "name"), Attr(child, "value"));
            } else if (name == u"Include" && depth < kMaxIncludeDepth) {
                std::unique_ptr<ParsedLayout> included = Parse(Attr(child, "source"));
                if (included) {
                    ApplyWindow(included->document.first_node(), depth + 1);
                }
            }
        }
    }

    void BuildChildren(const Node* node, CControlUI* parent, std::unique_ptr<CControlUI>* root, int depth) {
        for (const Node* child = node->first_node(); child; child = child->next_sibling()) {
            // Text and other non-element nodes between controls are skipped.
            if (child->type() != rapidxml::node_element) {
                continue;
            }
            const std::u16string name = NameOf(child);
            // Window-part elements are never built as controls: Font and Default are handled by
            // ApplyWindow, and Image and Style are passed over.
            if (name == u"Font" || name == u"Default" || name == u"Image" || name == u"Style") {
                continue;
            }
            // An include failure is logged and its siblings are still built, so one bad include
            // does not stop the rest of the layout.
            if (name == u"Include") {
                if (depth >= kMaxIncludeDepth) {
                    PlatformLog(PlatformLogLevel::Error, "layout includes nest too deep");
                    continue;
                }
                std::unique_ptr<ParsedLayout> included = Parse(Attr(child, "source"));
                if (!included) {
                    PlatformLog(PlatformLogLevel::Error, m_error);
                    continue;
                }
                const Node* top = included->document.first_node();
                // An included Window adds its fonts and defaults and builds its children into the
                // current parent. Any other top node becomes one subtree, and because root is
                // passed on, it can become the root.
                if (NameOf(top) == u"Window") {
                    ApplyWindow(top, depth + 1);
                    BuildChildren(top, parent, root, depth + 1);
                } else {
                    BuildElement(top, parent, root, depth + 1);
                }
                continue;
            }
            BuildElement(child, parent, root, depth);
        }
    }

    void BuildElement(const Node* node, CControlUI* parent, std::unique_ptr<CControlUI>* root, int depth) {
        const std::u16string className = NameOf(node);
        // Built-in names are tried first, so the callback is asked only for names outside the
        // table and cannot replace a built-in class.
        std::unique_ptr<CControlUI> control = CDialogBuilder::CreateControlOfClass(className);
        if (!control && m_callback) {
            control = m_callback->CreateControl(className);
        }
        if (!control) {
            PlatformLog(PlatformLogLevel::Error, "layout names an unknown control: " + ToUtf8Text(className));
            return;
        }
        if (m_manager) {
            // Class defaults go first, so an attribute written on the element overrides the same
            // name in the defaults.
            const std::u16string_view defaults = m_manager->GetDefaultAttributeList(className);
            if (!defaults.empty()) {
                control->ApplyAttributeList(defaults);
            }
        }
        for (const auto* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
            control->SetAttribute(Utf16(attr->name(), attr->name_size()), Utf16(attr->value(), attr->value_size()));
        }
        // The raw pointer is taken before ownership moves into Attach. It stays valid only when
        // Attach succeeds, because on failure the control is destroyed and its children are not
        // built.
        CControlUI* raw = control.get();
        if (!Attach(parent, std::move(control), root)) {
            return;
        }
        // Children get no root slot, so each one must attach to this control.
        BuildChildren(node, raw, nullptr, depth);
    }

    bool Attach(CControlUI* parent, std::unique_ptr<CControlUI> control, std::unique_ptr<CControlUI>* root) {
        if (!parent) {
            // With no parent, the first control fills an empty root slot; any later top-level
            // control, or any when no slot is given, is logged and destroyed.
            if (root && !*root) {
                *root = std::move(control);
                return true;
            }
            PlatformLog(PlatformLogLevel::Error, "layout has more than one root control");
            return false;
        }
        if (auto* node = dynamic_cast<CTreeNodeUI*>(parent)) {
            if (auto* child = dynamic_cast<CTreeNodeUI*>(control.get())) {
                // Ownership is released and then rewrapped as a tree-node pointer, so it passes
                // exactly once into AddChildNode.
                control.release();
                node->AddChildNode(std::unique_ptr<CTreeNodeUI>(child));
                return true;
            }
        }
        // A tree node placed under any other parent, and any other control under a tree node,
        // falls through to this container check.
        if (auto* container = dynamic_cast<CContainerUI*>(parent)) {
            container->Add(std::move(control));
            return true;
        }
        PlatformLog(PlatformLogLevel::Error, "layout puts a control into a control that holds none");
        return false;
    }

private:
    IDialogBuilderCallback* m_callback;
    CPaintManagerUI* m_manager;
    std::string& m_error;
};

} // namespace

std::unique_ptr<CControlUI> CDialogBuilder::CreateControlOfClass(std::u16string_view className) {
    // The table is built once, on the first call; its keys are string literals, so the views stay
    // valid. "Label" and "Text" both make a CLabelUI.
    static const std::map<std::u16string_view, std::function<std::unique_ptr<CControlUI>()>> factories = {
        {u"Control", [] { return std::make_unique<CControlUI>(); }},
        {u"Container", [] { return std::make_unique<CContainerUI>(); }},
        {u"VerticalLayout", [] { return std::make_unique<CVerticalLayoutUI>(); }},
        {u"HorizontalLayout", [] { return std::make_unique<CHorizontalLayoutUI>(); }},
        {u"TabLayout", [] { return std::make_unique<CTabLayoutUI>(); }},
        {u"TileLayout", [] { return std::make_unique<CTileLayoutUI>(); }},
        {u"Label", [] { return std::make_unique<CLabelUI>(); }},
        {u"Text", [] { return std::make_unique<CLabelUI>(); }},
        {u"Button", [] { return std::make_unique<CButtonUI>(); }},
        {u"Option", [] { return std::make_unique<COptionUI>(); }},
        {u"CheckBox", [] { return std::make_unique<CCheckBoxUI>(); }},
        {u"Edit", [] { return std::make_unique<CEditUI>(); }},
        {u"RichEdit", [] { return std::make_unique<CRichEditUI>(); }},
        {u"Combo", [] { return std::make_unique<CComboUI>(); }},
        {u"List", [] { return std::make_unique<CListUI>(); }},
        {u"CheckList", [] { return std::make_unique<CCheckListUI>(); }},
        {u"ListContainerElement", [] { return std::make_unique<CListContainerElementUI>(); }},
        {u"ListLabelElement", [] { return std::make_unique<CListLabelElementUI>(); }},
        {u"TreeView", [] { return std::make_unique<CTreeViewUI>(); }},
        {u"TreeNode", [] { return std::make_unique<CTreeNodeUI>(); }},
        {u"Progress", [] { return std::make_unique<CProgressUI>(); }},
        {u"GifAnim", [] { return std::make_unique<CGifAnimUI>(); }},
        {u"WebBrowser", [] { return std::make_unique<CWebBrowserUI>(); }},
    };
    auto it = factories.find(className);
    return it == factories.end() ? nullptr : it->second();
}

std::unique_ptr<CControlUI> CDialogBuilder::Create(std::u16string_view xml, IDialogBuilderCallback* callback,
                                                   CPaintManagerUI* manager, CControlUI* parent) {
    // Cleared first, so an error from an earlier Create does not linger; an include that fails
    // during this build still leaves its message even if a root is returned.
    m_lastError.clear();
    Builder builder(callback, manager, m_lastError);
    std::unique_ptr<ParsedLayout> parsed = builder.Parse(xml);
    if (!parsed) {
        PlatformLog(PlatformLogLevel::Error, m_lastError);
        return nullptr;
    }
    const Node* top = parsed->document.first_node();
    std::unique_ptr<CControlUI> root;
    if (NameOf(top) == u"Window") {
        builder.ApplyWindow(top, 0);
        // With a parent, no root slot is passed, so the controls go into the parent and null is
        // returned; without a parent, exactly one top-level control becomes the result.
        builder.BuildChildren(top, parent, parent ? nullptr : &root, 0);
    } else {
        builder.BuildElement(top, parent, parent ? nullptr : &root, 0);
    }
    // Only a parentless build with no control counts as a failure; a parent that receives nothing
    // is not reported.
    if (!parent && !root) {
        m_lastError = "layout holds no control";
        PlatformLog(PlatformLogLevel::Error, m_lastError);
    }
    return root;
}
