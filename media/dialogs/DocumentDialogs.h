#pragma once

#include "kbwindow/FaqSortServices.h"

// Opens the document dialog the knowledge-base window asked for; false when the request is not
// one of this folder's dialogs.
bool OpenDocumentDialog(const FaqDialogRequest& request);
