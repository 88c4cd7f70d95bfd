#pragma once

#include <string>

// Work files of the media helpers: unique names, and moving finished files into place whole.

// A token no other call of this process, nor another process, uses at the same moment.
std::u16string UniqueWorkToken();
// Renames the work file over the destination; across file systems copies it beside the
// destination first. The work file is gone afterwards either way. False when the destination
// did not receive it.
bool MoveIntoPlace(const std::u16string& work, const std::u16string& destination);
// Copies the source over the destination through a work file beside it.
bool CopyIntoPlace(const std::u16string& source, const std::u16string& destination);
// Deletes a file when it exists; quiet otherwise.
void RemoveFileQuietly(const std::u16string& path);
