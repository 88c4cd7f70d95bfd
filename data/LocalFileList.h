#pragma once

#include "data/DocumentConf.h"

#include <string>
#include <vector>

// The account's "localfile.dat": one pair of lines (name, path) per local document, in the ANSI
// code page with CR LF line ends. Written after local documents are added or deleted; read once,
// when the database first gets its documents table.

// Rewrites the current account's list from the local roots of the document cache.
bool SaveLocalFileList();
// The documents of a list file, in file order; pairs naming a cloud copy or a document the cache
// already has are left out. A missing or unreadable file gives an empty list.
std::vector<DocumentInfo> LoadLocalFileList(const std::u16string& path);
