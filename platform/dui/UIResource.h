#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The skin the windows are built from: a folder, or a zip archive read whole into memory (the
// program start deciphers the skin archive and hands the plain zip over). Names may use "/" or
// "\" and match without regard to case, as they did on the system's first platform; an absolute
// path is read from the disk as it is (thumbnails, downloaded images). UI thread only.
class UIResources {
public:
    static UIResources& Get();

    void SetFolder(std::u16string_view folder);
    const std::u16string& GetFolder() const { return m_folder; }

    // Reads every entry of the zip in memory; false (and the previous archive kept) when it is not
    // a readable zip.
    bool OpenArchive(std::string_view zipBytes);
    bool OpenArchiveFile(std::u16string_view path);
    void CloseArchive();
    bool HasArchive() const { return m_hasArchive; }
    std::vector<std::u16string> GetArchiveNames() const;

    // The bytes of a resource: the archive when one is open, else the folder.
    std::optional<std::string> Read(std::u16string_view name) const;
    bool Exists(std::u16string_view name) const;

    // Changes whenever the folder or the archive changes, so that caches of images know to drop.
    uint64_t GetGeneration() const { return m_generation; }

private:
    std::u16string m_folder;
    bool m_hasArchive = false;
    std::map<std::string, std::string> m_entries; // normalised name -> bytes
    uint64_t m_generation = 1;
};

// "a\B/./c" -> "a/b/c": the key of a resource name (UTF-8, ASCII lower case).
std::string NormaliseResourceName(std::u16string_view name);
