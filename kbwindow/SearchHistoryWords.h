#pragma once

#include "platform/dui/UIDefs.h"

#include <functional>

class CPaintManagerUI;
class SearchEngine;
class CVerticalLayoutUI;

// The word buttons of a search-history bar (the knowledge-base window's and the global search
// window's): the agent's most frequent searched words, wrapped into rows of 28 pixels within the
// available width (at 100 %). Returns the number of rows.
int BuildSearchHistoryWords(CVerticalLayoutUI& words, CPaintManagerUI& pm, int available,
                            const std::function<void(TNotifyUI&)>& onWord);

// Records the keyword of the engine's last reply search in the search history, once however many
// of its hits are sent, and tells the search windows. Only a search that ran counts.
void RecordSearchKeyword(SearchEngine& engine);
