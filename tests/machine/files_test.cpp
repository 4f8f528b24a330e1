/*
 * Two threads replace one file over and over with contents of different letter and length; once
 * both have ended, the test checks the errors gathered, the final bytes, the folder's entry count
 * and the file's mode.
 */
#include "machine/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, which matches neither writer's contents.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two games sharing a folder save their settings at the same time: every save must succeed,
// the file must always be one whole version, and no temporary file may be left behind.
TEST(ReplaceFile, WritersAtTheSameMomentEachSucceedWithAWholeFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("drell-replace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "config.dat").string();
    // Letter and length both differ, so 4000 a's laid over the longer file would leave 2000 b's
    // behind and equal neither.
    const std::string a(4000, 'a');
    const std::string b(6000, 'b');
    // One list per thread, read only after the joins, so no lock is needed.
    std::vector<std::string> failures[2];
    auto writer = [&](int who, const std::string& bytes) {
        for (int i = 0; i < 200; ++i) {
            std::string error;
            if (!machine::ReplaceFile(path, bytes, error)) failures[who].push_back(error);
        }
    };
    std::thread t1(writer, 0, a);
    std::thread t2(writer, 1, b);
    t1.join();
    t2.join();
    // front() runs only when the check fails, so never on an empty list.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
    const std::string now = ReadWhole(path);
    EXPECT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes";
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Mode 0600, which mkstemp gives, would fail here.
    EXPECT_TRUE(st.st_mode & S_IRGRP) << "the saved file is readable as an ordinary file is";
    std::filesystem::remove_all(dir);
}

} // namespace
