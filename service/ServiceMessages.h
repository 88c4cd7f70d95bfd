#pragma once

// The service layer posts the system's window messages, declared once for all windows.
#include "foundation/WindowMessages.h"
