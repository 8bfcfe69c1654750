// An INI file of the test's own, in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each test gets a new folder, and the INI file does not exist until the test writes it.
class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "profile_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ini = dir / "Settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Replaces the whole file; the temporary stream closes it before the next call reads it.
    void Put(const std::string& text) { std::ofstream(ini, std::ios::binary) << text; }
    // Returns the raw bytes, line ends included, or an empty string when there is no file.
    std::string Get() {
        std::ifstream in(ini, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::filesystem::path dir;
    std::filesystem::path ini;
};
