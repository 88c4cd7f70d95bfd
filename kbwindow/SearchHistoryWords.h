#pragma once

#include "platform/dui/UIDefs.h"

#include <functional>
#include <string>

class CButtonUI;
class CControlUI;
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

// The expand button of a history bar: shows or hides the words, and turns its arrow and tooltip.
void ToggleSearchHistoryWords(CVerticalLayoutUI& words, CButtonUI* expand);

class CEditUI;

// A click on a history word: the word (its tooltip when its text was cut) goes into the search edit,
// which takes the focus. True when the edit's text changed, so that the caller searches as after
// typing.
bool ApplySearchHistoryWord(CEditUI& edit, const CControlUI& button);

// Asks the agent whether to empty the search history and, on Yes, empties it in the database and
// in the application data. True when it was emptied; the caller tells the windows.
bool AskAndClearSearchHistory();
