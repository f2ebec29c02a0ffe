#pragma once
// Folders for tests: a fresh folder under the system's temporary folder, removed with its contents
// at the end, and a guard that works inside it and goes back to the previous current folder.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

struct ScratchFolder {
    std::filesystem::path path;

    ScratchFolder() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            path = base / ("brem-zarn-test-" + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(path)) break;
        }
        path = std::filesystem::canonical(path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    // Creates an empty file at the relative path, with its folders.
    std::filesystem::path touch(const std::filesystem::path& relative) const {
        const std::filesystem::path file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream{file};
        return file;
    }

    std::filesystem::path folder(const std::filesystem::path& relative) const {
        const std::filesystem::path dir = path / relative;
        std::filesystem::create_directories(dir);
        return dir;
    }
};

// The path's text with the separators the system prefers: on Windows the search and the save
// folder join with "\\" what a test writes with "/"; elsewhere the text itself.
inline std::filesystem::path::string_type preferred_text(std::filesystem::path path) {
    return path.make_preferred().native();
}

struct CurrentFolderGuard {
    std::filesystem::path previous = std::filesystem::current_path();

    explicit CurrentFolderGuard(const std::filesystem::path& folder) {
        std::filesystem::current_path(folder);
    }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;
    ~CurrentFolderGuard() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
};

}  // namespace testing_support
