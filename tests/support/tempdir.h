// A fresh temporary directory for one test, and the process state a test may change inside it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vxtest {

// Made by mkdtemp from a pattern ending in XXXXXX; removed with its contents when destroyed.
// root stays empty when the directory could not be made.
class TempDir {
public:
    explicit TempDir(const char* pattern) {
        std::vector<char> name(pattern, pattern + std::char_traits<char>::length(pattern) + 1);
        if (::mkdtemp(name.data())) root = name.data();
    }
    ~TempDir() {
        if (root.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool made() const { return !root.empty(); }
    std::filesystem::path root;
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
