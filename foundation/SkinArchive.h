#pragma once

#include <string>
#include <string_view>

// The skin archive "default.cfg": the layouts and pictures of skins/default/ as a zip, enciphered
// whole with the AES file layer under the skin key (MakeSkinCipher, setting skin_password). The
// build packs it; the program start opens it before the first window.

// "skins/default/default.cfg" in the program folder.
std::u16string GetSkinArchivePath();
// Deciphers the archive in memory (the plain zip never touches the disk) and makes it the source
// of every layout and skin picture. False, logged, when it cannot be read, deciphered or unzipped.
bool OpenSkinArchive(std::u16string_view path);
// Zips every file below folder (names relative, with "/", in name order; earlier archives left out)
// and enciphers the zip into target. False when a file cannot be packed or written.
bool PackSkinArchive(std::u16string_view folder, std::u16string_view target);
