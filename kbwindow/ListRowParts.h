#pragma once

// Pieces the list rows of the knowledge-base window and the template window share.

#include "platform/dui/ControlUI.h"
#include "platform/dui/UIDefs.h"

#include <memory>

// The 1-pixel line under a row.
inline std::unique_ptr<CControlUI> MakeRowSeparator() {
    auto separator = std::make_unique<CControlUI>();
    separator->SetFixedHeight(1);
    separator->SetBkColor(0xFFE7E7E7);
    separator->SetMouseEnabled(false);
    return separator;
}

// Whether the pointer of an enter or leave event is over the row: leaving a row for one of its
// own buttons is no leaving.
inline bool PointerOverRow(const CControlUI& row, const TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER) {
        return true;
    }
    const RECT pos = row.GetPos();
    return event.ptMouse.x >= pos.left && event.ptMouse.x < pos.right && event.ptMouse.y >= pos.top &&
           event.ptMouse.y < pos.bottom;
}
