#pragma once

class CControlUI;

// Shows the vertical scroll bar of a list or tag bar only while the point (window coordinates)
// lies over it: its rectangle moved right by its left inset and widened by the bar. Nothing
// changes when the bar is already as it should be.
void ToggleListScrollBar(CControlUI* list, int x, int y);
