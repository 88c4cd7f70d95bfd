#pragma once

class QWidget;

// ICCCM 4.1.4: a top-level window the program hid is withdrawn by the window manager some time
// later (it takes the window out of its frame and drops WM_STATE). Mapping it again before that
// is done races the withdrawal: the manager may finish withdrawing after the new map request and
// leave the window unmapped while Qt believes it shown. Waits, for a bounded time, until the
// manager has let go of a hidden window; returns at once for a window it does not hold, or off X.
void AwaitWindowManagerWithdrawal(QWidget* widget);
