#pragma once

#include "platform/dui/ControlUI.h"

#include <memory>
#include <string>
#include <string_view>

class CPaintManagerUI;

// Builds controls from our XML layouts:
//
//   <Window size="400,300" caption="0,0,0,32" sizebox="4,4,4,4" mininfo="300,200">
//     <Include source="Fonts.xml"/>                       (fonts and defaults shared by layouts)
//     <Font id="0" name="Noto Sans CJK SC" size="12" default="true"/>
//     <Default name="Button" value="textcolor=&quot;#FF333333&quot;"/>
//     <VerticalLayout name="v_layout" bkcolor="#FFFFFFFF">
//       <Label name="title" text="..." height="30"/>
//       <Include source="Part.xml"/>                      (a subtree from another file)
//     </VerticalLayout>
//   </Window>
//
// Element names are the control classes without "C" and "UI" (Control, Container, VerticalLayout,
// HorizontalLayout, TabLayout, TileLayout, Label, Text, Button, Option, CheckBox, Edit, RichEdit,
// Combo, List, CheckList, ListContainerElement, ListLabelElement, TreeView, TreeNode, Progress, GifAnim,
// WebBrowser); any other name is asked of the callback (a window's CreateControl). Attributes are
// applied in order through SetAttribute.
class CDialogBuilder {
public:
    // xml: a layout name of the skin, or the XML text itself when it starts with "<". With a
    // manager, the window attributes, fonts and defaults go to it. With a parent, the new
    // subtree is added to it (and null is returned, the parent owning it).
    std::unique_ptr<CControlUI> Create(std::u16string_view xml, IDialogBuilderCallback* callback = nullptr,
                                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Why the last Create returned nothing.
    const std::string& GetLastError() const { return m_lastError; }

    // A control of a built-in class name (as in layouts), or null.
    static std::unique_ptr<CControlUI> CreateControlOfClass(std::u16string_view className);

private:
    std::string m_lastError;
};
