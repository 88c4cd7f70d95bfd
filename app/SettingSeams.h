#pragma once

#include "kbwindow/FaqSortServices.h"

#include <functional>

// Fills the settings window's services: the program's dialog dispatcher and the windows of the
// other folders that the settings open.
void InstallSettingServices(std::function<void(const FaqDialogRequest&)> openDialog);
