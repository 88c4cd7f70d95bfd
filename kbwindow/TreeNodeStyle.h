#pragma once

#include "foundation/TextUtils.h"
#include "platform/dui/TreeNodeUI.h"

#include <string>

// The look the knowledge-base window's category trees share: fixed height 25, the settings' font,
// names cut with "...", and the folder arrow where a node folds (a child without one is indented,
// a top-level leaf keeps the arrow's room). No check boxes.
inline void StyleCategoryTreeNode(CTreeNodeUI& node, bool menu, bool folder, bool child, int font) {
    node.SetFixedWidth(0);
    node.SetFixedHeight(25);
    node.SetAttribute(u"menu", menu ? u"true" : u"false");
    node.SetAttribute(u"font", AsciiToUtf16(std::to_string(font)));
    node.SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\"");
    if (folder) {
        node.SetAttribute(u"folderattr",
                          u"padding=\"0,5,0,0\" width=\"16\" height=\"16\" normalimage=\"image/treeview_normal.png\" "
                          u"hotimage=\"image/treeview_hot.png\" focusedimage=\"image/treeview_hot.png\" "
                          u"selectedimage=\"image/treeview_selected.png\" "
                          u"selectedhotimage=\"image/treeview_selected_hot.png\"");
    } else if (child) {
        node.SetVisibleFolderBtn(false);
        node.SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\" padding=\"6,0,0,0\"");
    } else {
        node.SetAttribute(u"folderattr", u"padding=\"0,5,0,0\" width=\"16\" height=\"16\" normalimage=\"\" "
                                         u"hotimage=\"\" focusedimage=\"\" selectedimage=\"\" selectedhotimage=\"\"");
    }
    node.SetVisibleCheckBtn(false);
}
