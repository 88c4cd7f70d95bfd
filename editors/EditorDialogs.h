#pragma once

#include "kbwindow/FaqSortServices.h"

// Opens the editing dialog the knowledge-base window asked for; false when the request is not
// one of this folder's dialogs.
bool OpenEditorDialog(const FaqDialogRequest& request);
