/*
 * Builds the tags of a tag bar and lays them out as a flow of option buttons. TagItem::Build turns
 * a category or emoticon group into a record holding its shown text, an attribute string coloured
 * by scope, and its measured size. CTagUIContainer owns the records. Relayout throws away all
 * child controls and rebuilds them line by line from the records and the current width, pointing
 * each record's option at its new button and reselecting m_selectedId. Clicks and right clicks are
 * posted to the owner window as messages.
 */
#include "kbwindow/TagUIContainer.h"

#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {

constexpr int kGap = 6;
// The narrowest width a tag button is given, and the fixed width of the add tag.
constexpr int kMinTagWidth = 35;
constexpr int kAddTagCounts = 30;

std::u16string Number(long long value) {
    return AsciiToUtf16(std::to_string(value));
}

// name="value" with the value's own quotes left out (names of categories come from outside).
std::u16string Attr(std::u16string_view name, std::u16string value) {
    value.erase(std::remove(value.begin(), value.end(), u'"'), value.end());
    return std::u16string(name) + u"=\"" + value + u"\" ";
}

// Scopes 0 and 1 share the public colour, 2 uses the private colour and 3 the group colour. When
// the configured colour id is not found, the entry at index 0, 1 or 2 of data.colors is used, and
// null is returned if that list is too short. Any other scope gets null, and Build then writes no
// colour attributes.
const Color* ScopeColor(int scope) {
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const GlobalData& data = GlobalData::GetInstance();
    int colorId = 0;
    size_t fallback = 0;
    switch (scope) {
    case 0:
    case 1:
        colorId = setting.cateColorPub;
        fallback = 0;
        break;
    case 2:
        colorId = setting.cateColorPri;
        fallback = 1;
        break;
    case 3:
        colorId = setting.cateColorGrp;
        fallback = 2;
        break;
    default:
        return nullptr;
    }
    if (const Color* color = data.FindCategoryColor(colorId)) {
        return color;
    }
    return fallback < data.colors.size() ? &data.colors[fallback] : nullptr;
}

} // namespace

void TagItem::Build(int kindIn, int scopeIn, int idIn, int parentIdIn, bool hasChildrenIn, bool backIn, bool addIn,
                    CPaintManagerUI* pm, int fontIndex, const std::u16string& name, const std::u16string& groupName) {
    kind = kindIn;
    scope = scopeIn;
    id = idIn;
    parentId = parentIdIn;
    hasChildren = hasChildrenIn;
    back = backIn;
    add = addIn;
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const GlobalData& data = GlobalData::GetInstance();
    const bool older = data.systemConf.win10lesser;

    std::u16string attrs =
        Attr(u"group", groupName) + Attr(u"height", Number(setting.fontSize)) + Attr(u"font", Number(fontIndex));
    if (const Color* color = ScopeColor(scope)) {
        // In adapt mode the tag has a light scope-coloured background with white text and no
        // border. Otherwise it has a white background with scope-coloured text and a 1-pixel
        // border. Hover, pushed and selected states always use the full scope colour with white
        // text.
        const std::u16string background = setting.cateColorAdapt ? color->lightValue : std::u16string(kColorWhite);
        const std::u16string textColor = setting.cateColorAdapt ? std::u16string(kColorWhite) : color->value;
        attrs += Attr(u"bkcolor", background) + Attr(u"hotbkcolor", color->value) +
                 Attr(u"pushedbkcolor", color->value) + Attr(u"selectedbkcolor", color->value) +
                 Attr(u"textcolor", textColor) + Attr(u"hottextcolor", std::u16string(kColorWhite)) +
                 Attr(u"selectedtextcolor", std::u16string(kColorWhite)) +
                 Attr(u"bordersize", setting.cateColorAdapt ? u"0" : u"1") + Attr(u"bordercolor", color->value) +
                 Attr(u"focusbordercolor", color->value);
    }
    attrs += Attr(u"endellipsis", u"true") + Attr(u"noprefix", u"true") + Attr(u"textpadding", u"5,0,5,0") +
             Attr(u"menu", back || add ? u"false" : u"true");
    if (back) {
        attrs += Attr(u"tooltip", u"点击返回上级分类【" + name + u"】");
    }
    if (add) {
        attrs += Attr(u"width", Number(setting.fontSize)) + Attr(u"tooltip", u"新建分类");
    }
    attributes = attrs;

    // Each glyph has an alternative used when systemConf.win10lesser is set. The folder prefix is
    // added only for tags with children, and only when cateIcon is on.
    if (back) {
        text = std::u16string(older ? kGlyphReturn : kGlyphBack) + u" " + name;
    } else if (add) {
        text = kGlyphAddCate;
    } else if (hasChildren && setting.cateIcon) {
        text = std::u16string(older ? kGlyphCollapseText : kGlyphFolder) + u" " + name;
    } else {
        text = name;
    }

    if (pm) {
        // The measured size is converted to 100 % scale, because Relayout compares widths at that
        // scale.
        const SIZE size = CRenderEngine::GetTextSize(pm, text, fontIndex, DT_SINGLELINE | DT_NOPREFIX);
        width = data.ScaleFromDpi(size.cx);
        height = data.ScaleFromDpi(size.cy);
    } else {
        // Without a paint manager the width is guessed at half the font size per character: 10
        // characters at font size 14 give 70, and the height is 14.
        width = static_cast<int>(text.size()) * setting.fontSize / 2;
        height = setting.fontSize;
    }
}

CTagUIContainer::CTagUIContainer() = default;

CTagUIContainer::~CTagUIContainer() = default;

void CTagUIContainer::Clear() {
    // Option pointers are cleared before RemoveAll, because the bar owns those buttons and they
    // are about to go.
    for (auto& tag : m_tags) {
        tag->option = nullptr;
    }
    m_tags.clear();
    m_lines = 0;
    m_contentHeight = 0;
    RemoveAll();
}

TagItem& CTagUIContainer::AddTag(std::unique_ptr<TagItem> tag) {
    m_tags.push_back(std::move(tag));
    return *m_tags.back();
}

// Add tags are skipped, so an add tag never shadows a category with the same id.
const TagItem* CTagUIContainer::FindTag(int id) const {
    for (const auto& tag : m_tags) {
        if (tag->id == id && !tag->add) {
            return tag.get();
        }
    }
    return nullptr;
}

bool CTagUIContainer::HasCategories() const {
    return std::any_of(m_tags.begin(), m_tags.end(), [](const auto& tag) { return tag->id > 0; });
}

bool CTagUIContainer::HasNoAddTag() const {
    return std::none_of(m_tags.begin(), m_tags.end(), [](const auto& tag) { return tag->add; });
}

// Only the first non-add tag with the id is checked. m_selectedId changes only when such a tag
// exists, and Relayout uses it to reselect after rebuilding.
bool CTagUIContainer::SelectTag(int id) {
    bool found = false;
    for (const auto& tag : m_tags) {
        if (tag->add || tag->id != id) {
            continue;
        }
        found = true;
        if (tag->option) {
            tag->option->Selected(true, false);
        }
        break;
    }
    if (found) {
        m_selectedId = id;
    }
    return found;
}

void CTagUIContainer::Relayout() {
    for (auto& tag : m_tags) {
        tag->option = nullptr;
    }
    m_lines = 0;
    RemoveAll();
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const GlobalData& data = GlobalData::GetInstance();
    // The control's width is scaled to 100 %. Before the bar has a size it reads below 1, and the
    // last known panel width is used instead.
    const int dpiWidth = GetWidth();
    int width = data.ScaleFromDpi(dpiWidth);
    Logger::GetInstance().Info("FaqWnd, dpi width=" + std::to_string(dpiWidth) + ", scale100 width=" +
                               std::to_string(width) + ", last width=" + std::to_string(data.panelWidth));
    if (width < 1) {
        width = data.panelWidth;
    }
    m_layoutWidth = width;
    // available is the usable line width in 100 % units. Every wrap and width decision below
    // measures a tag against it.
    const int available = width - 7;
    const int lineHeight = setting.fontSize;
    const std::u16string font = setting.fontCode;

    auto spacer = [](int cx, int cy) {
        auto control = std::make_unique<CControlUI>();
        if (cx > 0) {
            control->SetFixedWidth(cx);
        }
        if (cy > 0) {
            control->SetFixedHeight(cy);
        }
        control->SetMouseEnabled(false);
        return control;
    };
    auto newLine = [&]() {
        auto line = std::make_unique<CHorizontalLayoutUI>();
        line->SetFixedHeight(lineHeight);
        return Add(std::move(line));
    };

    // The layout is a gap row, then a line, then a gap row after each line. m_contentHeight adds
    // lineHeight + kGap per line.
    Add(spacer(0, kGap));
    CHorizontalLayoutUI* line = newLine();
    m_contentHeight = lineHeight + kGap;
    int x = 0;
    bool first = true;
    for (auto& tag : m_tags) {
        if (x + tag->width + 28 > available && !first) {
            line->Add(spacer(std::max(0, available - x), 0));
            Add(spacer(0, kGap));
            line = newLine();
            // m_lines ends as the zero-based index of the last line, and each tag records the line
            // it sits on.
            ++m_lines;
            m_contentHeight += lineHeight + kGap;
            x = 0;
        }
        first = false;
        tag->line = m_lines;
        line->Add(spacer(kGap, 0));
        auto option = std::make_unique<COptionUI>();
        option->ApplyAttributeList(tag->attributes);
        option->SetAttribute(u"font", font);
        option->SetCursor(UICursor::Hand);
        option->SetText(tag->text);
        if (tag->add) {
            // The user data tells OnTagNotify which kind of tag was clicked. A plain category tag
            // has none.
            option->SetUserData(tag->kind == TagItem::kKindEmoticonGroup ? u"new-emoticon" : u"new");
        } else if (tag->back) {
            option->SetUserData(u"return");
        } else if (tag->kind == TagItem::kKindEmoticonGroup) {
            option->SetUserData(u"emoticon");
        }
        int tagWidth = 0;
        if (tag->add) {
            tagWidth = kAddTagCounts;
        } else if (tag->width + 28 > available) {
            option->SetToolTip(tag->text);
            tagWidth = std::max(kMinTagWidth, available - 12);
            option->SetFixedWidth(tagWidth);
        } else {
            tagWidth = std::max(kMinTagWidth, tag->width + 16);
            option->SetFixedWidth(tagWidth);
        }
        // x advances by the button plus the gap spacer in front of it, so the wrap test sees the
        // line's used width.
        x += tagWidth + kGap;
        option->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(tag->id)));
        option->OnNotify += [this](TNotifyUI& msg) { return OnTagNotify(msg); };
        COptionUI* placed = line->Add(std::move(option));
        tag->option = placed;
        // Rebuilt buttons start unselected, so the remembered selection is applied again here.
        if (tag->id == m_selectedId && !tag->add) {
            placed->Selected(true, true);
        }
    }
    // The filler spacer takes the rest of the last line. Example: two lines at font size 14 give 2
    // × (14 + 6) + 24 = 64 for the content height.
    line->Add(spacer(std::max(0, available - x), 0));
    Add(spacer(0, kGap));
    m_contentHeight += 24;
}

// wParam carries the tag's id. lParam carries the tag kind: -1 for a category, 1 for back, 2 for a
// new category, 3 for an emoticon group and 4 for a new emoticon group.
bool CTagUIContainer::OnTagNotify(TNotifyUI& msg) {
    if (!msg.pSender) {
        return true;
    }
    const auto tagId = static_cast<WPARAM>(msg.pSender->GetTag());
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        const std::u16string& data = msg.pSender->GetUserData();
        LPARAM kind = -1;
        if (data == u"return") {
            kind = 1;
        } else if (data == u"new") {
            kind = 2;
        } else if (data == u"emoticon") {
            kind = 3;
        } else if (data == u"new-emoticon") {
            kind = 4;
        }
        Logger::GetInstance().Info("(Cate Item) POST MSG : WM_CLICKTAG (click category)(TO Faq Wnd)");
        if (m_owner) {
            PostMessage(m_owner, WM_CLICKTAG, tagId, kind);
        }
    } else if (msg.sType == DUI_MSGTYPE_MENU) {
        Logger::GetInstance().Info("(Cate Item) POST MSG : WM_CLICKPOPUPTAG (category right-click menu)(TO Faq Wnd)");
        if (m_owner) {
            PostMessage(m_owner, WM_CLICKPOPUPTAG, tagId, -1);
        }
    }
    return true;
}

void CTagUIContainer::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        if (m_manager) {
            // Entering and leaving the bar are reported to the paint manager as a scroll-state
            // notify with 1 or 0, and the event still reaches the base class.
            m_manager->SendNotify(this, DUI_MSGTYPE_SCROLLSTATE, event.Type == UIEVENT_MOUSEENTER ? 1 : 0, 0);
        }
    } else if (event.Type == UIEVENT_CONTEXTMENU) {
        if (m_owner) {
            PostMessage(m_owner, WM_CLICKPOPUPTAG, static_cast<WPARAM>(-1), -1);
        }
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}
