#pragma once

#include "kbwindow/FaqSortServices.h"

class KnowledgeNode;

// The request for a dialog about one reply (modify, delete, move, copy, hotkey), as every window
// that offers these on a reply builds it: the reply's id, category, scope and department, the
// dialog's caption and, for the delete confirmation, its question naming the reply.
FaqDialogRequest MakeReplyDialogRequest(UINT message, const KnowledgeNode& reply, HWND owner);

// The reply as the delete confirmation names it: its preview on one line, cut.
std::u16string DeletePreview(const KnowledgeNode& reply);

// The caption of a reply's dialog (modify, delete, move, copy, hotkey); empty for other messages.
std::u16string_view ReplyDialogCaption(UINT message);
