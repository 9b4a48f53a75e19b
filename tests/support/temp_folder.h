/*
 * Ties a uniquely named directory to an object's lifetime, so whatever is written under it goes
 * when the object does.
 */
#pragma once
// A fresh folder per test under the build tree, removed when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sb::test {

class TempFolder {
public:
    TempFolder() {
        auto base = std::filesystem::path(SKYBEAT_BINARY_DIR) / "test-tmp";
        std::filesystem::create_directories(base);
        std::string pattern = (base / "services-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the string must be writable and then holds
        // the real path.
        if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        // With an error code, a failed removal is ignored instead of throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would delete the folder still in use by the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace sb::test
