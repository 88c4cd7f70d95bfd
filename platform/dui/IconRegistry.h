#pragma once

#include "platform/dui/Icon.h"

#include <QIcon>

// The Qt icon behind a handle (an empty icon for an unknown one).
QIcon IconOfHandle(HICON icon);
