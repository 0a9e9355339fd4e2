// A test run inside a fresh temporary directory: entered before the test, left and removed after.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/files.h"
#include "support/tempdir.h"

namespace vxtest {

// The directory is made by the constructor from the pattern and removed after TearDown.
class InTempDir : public ::testing::Test {
protected:
    explicit InTempDir(const char* pattern) : dir_(pattern), root(dir_.root.string()) {}
    void SetUp() override {
        ASSERT_TRUE(dir_.made()) << "no temporary directory";
        inside_.emplace(dir_.root);
    }
    void TearDown() override { inside_.reset(); }

    // A file of the directory with exactly these bytes, and the bytes of one.
    void put(const std::string& name, const std::string& bytes) { writeFile(root + "/" + name, bytes); }
    std::string get(const std::string& name) { return readFile(root + "/" + name); }

private:
    TempDir dir_;

protected:
    std::string root;

private:
    std::optional<WorkingDirectory> inside_;
};

}  // namespace vxtest
