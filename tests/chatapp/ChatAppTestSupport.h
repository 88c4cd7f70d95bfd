#pragma once

#include "foundation/Logger.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace chatapptest {

// A simulated desktop installed for the test, and the log written into a folder of the test's own
// at level 1, so the lines of every step can be read back.
class DesktopFixture : public ::testing::Test {
protected:
    DesktopFixture() : desktop(std::make_shared<SimulatedDesktop>()) {
        SetDesktop(desktop);
        std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-chatapp-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "logs");
        Logger::GetInstance().SetLogsFolder(m_folder / "logs");
        Logger::GetInstance().SetLevel(1);
    }
    ~DesktopFixture() override {
        Logger::GetInstance().SetLevel(0);
        SetDesktop(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::string Log() const {
        std::ifstream in(m_folder / "logs" / "log.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t LogCount(const std::string& line) const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
    // A file of the test's own folder.
    std::filesystem::path File(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = m_folder / std::filesystem::u8path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::filesystem::path& Folder() const { return m_folder; }

    std::shared_ptr<SimulatedDesktop> desktop;

private:
    std::filesystem::path m_folder;
};

} // namespace chatapptest

// Readable failures: the target's name and its bytes.
inline void PrintTo(const ClipboardTarget& target, std::ostream* os) {
    *os << target.name << "=" << ::testing::PrintToString(target.bytes);
}
