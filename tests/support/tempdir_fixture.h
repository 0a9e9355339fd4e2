// A test run inside a fresh temporary directory: entered before the test, left and removed after.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/tempdir.h"

namespace vxtest {

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override { inside_.emplace(dir.path()); }
    void TearDown() override { inside_.reset(); }

    // A file of the directory with exactly these bytes, and the bytes of one.
    void put(const std::string& name, const std::string& bytes) { dir.write(name, bytes); }
    std::string get(const std::string& name) { return dir.read(name); }

    TempDir dir;
    const std::string root = dir.path().string();

private:
    std::optional<WorkingDirectory> inside_;
};

}  // namespace vxtest
