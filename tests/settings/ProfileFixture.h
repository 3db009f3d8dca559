#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QTemporaryDir>

namespace settings::testing {

/// A fresh directory per test, with helpers to put and take raw bytes.
class ProfileFixture : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const {
        return m_dir.path().toStdString() + "/" + name;
    }

    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }

    static std::string take(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /// The path of a file in the test directory holding these bytes.
    std::string fileWith(const std::string& bytes, const std::string& name = "Quorlen.ini") {
        const std::string path = pathOf(name);
        put(path, bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

}  // namespace settings::testing
