#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Writes a file beside its final place and renames it there only once it is complete, so that a
// reader never sees half a file and a failed write leaves the old file (or none) in place.
class AtomicFileWriter {
public:
    // mode: permission bits of the new file (the umask still applies).
    explicit AtomicFileWriter(std::filesystem::path target, unsigned mode = 0666);
    // Removes the temporary file unless it was committed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file in the target's folder.
    bool Open();
    bool Write(const void* data, size_t count);
    // Closes the temporary file and renames it onto the target; false leaves nothing behind.
    bool Commit();
    // Gives up: the temporary file is removed and the target stays as it was.
    void Discard();

    const std::filesystem::path& Target() const { return m_target; }

    // Tests make the writes fail once this many bytes went through (a full disk), since CI runs as
    // root and file modes stop nothing there. A negative count switches the fault off.
    static void InjectWriteFailureAfter(int64_t bytes);

private:
    std::filesystem::path m_target;
    std::filesystem::path m_tempPath;
    unsigned m_mode;
    int m_fd = -1;
    bool m_failed = false;
};
