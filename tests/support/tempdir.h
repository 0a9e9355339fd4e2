// A fresh temporary directory for one test, and the process state a test may change inside it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "support/files.h"

namespace vxtest {

// Made by mkdtemp below the system's temporary directory, so that tests running at once never
// share one; removed with its contents when destroyed. The constructor throws when the
// directory cannot be made (the test then fails).
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxtest.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory: " + pattern);
        root_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The host name of a file of the directory (usable as a DOS name).
    std::string file(const std::string& leaf) const { return (root_ / leaf).string(); }
    // Writes exactly these bytes, making the directories on the way; returns the host name.
    std::string write(const std::string& leaf, std::string_view bytes) const {
        writeFileWithDirs(root_ / leaf, bytes);
        return file(leaf);
    }
    std::string read(const std::string& leaf) const { return readFile(root_ / leaf); }
    bool exists(const std::string& leaf) const { return std::filesystem::exists(root_ / leaf); }
    // The DOS form of a name inside the directory, "C:\TMP\VXTEST.AB12CD\NAME", made here
    // independently of the platform layer.
    std::string dos(const std::string& leaf = "") const {
        std::string d = "C:";
        for (char c : leaf.empty() ? root_.string() : file(leaf)) {
            if (c == '/') d += '\\';
            else if (c >= 'a' && c <= 'z') d += static_cast<char>(c - 'a' + 'A');
            else d += c;
        }
        return d;
    }

private:
    std::filesystem::path root_;
};

// Makes dir the current directory; the one before comes back when destroyed.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Keeps an environment variable's value, or that it was unset, and puts that back when destroyed.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~SavedVariable() {
        if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace vxtest
