// Where game files are found and written: one folder with --data, else the player's folder
// over the game's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/files/folders.h"

namespace fs = std::filesystem;
using namespace machine;

namespace {

void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

struct Folders : ::testing::Test {
    fs::path Root;
    fs::path Home;
    fs::path Before;
    void SetUp() override {
        Root =
            fs::path(::testing::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Root);
        Home = Root / "home";
        fs::create_directories(Home);
        Before = fs::current_path();
        fs::current_path(Root);
        setenv("HOME", Home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        fs::current_path(Before);
        // Later tests of this program run in the one folder, as before any set-up.
        FoldersSetUp("here", nullptr);
    }
};

} // namespace

TEST_F(Folders, OneFolderKeepsNamesAndFindsThemWhateverTheCase) {
    FoldersSetUp("some/dir", nullptr);
    EXPECT_TRUE(OneFolder());
    EXPECT_EQ(DataFolder(), fs::current_path().string());
    EXPECT_EQ(PlayerFolder(), fs::current_path().string());
    EXPECT_EQ(WritePath("config.dat"), "config.dat");
    EXPECT_EQ(ReadPath("config.dat"), "config.dat"); // missing: the name as it was
    Touch(Root / "SS3.CFG");
    EXPECT_EQ(ReadPath("ss3.cfg"), "SS3.CFG");
    Touch(Root / "sub" / "Fire.Raw");
    EXPECT_EQ(ReadPath("sub/FIRE.RAW"), "sub/Fire.Raw");
    EXPECT_FALSE(fs::exists(Home / ".local"));
}

TEST_F(Folders, PlayerFolderFollowsXdgDataHomeElseHome) {
    struct Case {
        const char* Xdg; // nullptr: unset
        fs::path Expected;
    };
    const Case cases[] = {
        {nullptr, Home / ".local/share/drellvane"},
        {"", Home / ".local/share/drellvane"},
        {"relative/data", Home / ".local/share/drellvane"}, // not absolute: ignored
        {"/srv/players/ann", "/srv/players/ann/drellvane"},
    };
    for (const Case& c : cases) {
        if (c.Xdg)
            setenv("XDG_DATA_HOME", c.Xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        FoldersSetUp("", nullptr);
        EXPECT_FALSE(OneFolder());
        EXPECT_EQ(PlayerFolder(), c.Expected.string()) << (c.Xdg ? c.Xdg : "(unset)");
    }
}

TEST_F(Folders, WritingMakesThePlayersFolderAndReadingPrefersIt) {
    FoldersSetUp("", nullptr);
    const fs::path player = Home / ".local/share/drellvane";
    EXPECT_FALSE(fs::exists(player)); // nothing is made before it is needed
    EXPECT_EQ(ReadPath("config.dat"), (fs::path(DataFolder()) / "config.dat").string());
    EXPECT_FALSE(fs::exists(player));
    EXPECT_EQ(WritePath("config.dat"), (player / "config.dat").string());
    EXPECT_TRUE(fs::is_directory(player));
    Touch(player / "config.dat");
    EXPECT_EQ(ReadPath("config.dat"), (player / "config.dat").string());
    Touch(player / "CONFIG2.DAT");
    EXPECT_EQ(ReadPath("config2.dat"), (player / "CONFIG2.DAT").string());
    // A name with a folder in it is the user's own.
    EXPECT_EQ(WritePath("./shot.png"), "./shot.png");
    EXPECT_EQ(WritePath("/tmp/x/shot.png"), "/tmp/x/shot.png");
    EXPECT_EQ(ReadPath("demos/a.demo"), "demos/a.demo");
}

TEST_F(Folders, DataFolderIsBesideTheProgram) {
    FoldersSetUp("", nullptr);
    // This test program is not installed: the folder named is where an installed tree keeps
    // its data, share/drellvane beside the program's folder, or the build's data/.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path data = DataFolder();
    EXPECT_TRUE(data == (self.parent_path() / "share/drellvane").lexically_normal() || data == self / "data")
        << data;
}

TEST_F(Folders, AFolderThatCannotBeMadeIsReportedAndNothingElseIsWritten) {
    Touch(Home / ".local"); // a file where the folder should be
    FoldersSetUp("", nullptr);
    testing::internal::CaptureStderr();
    const std::string path = WritePath("config.dat");
    WritePath("ss3.cfg");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, (Home / ".local/share/drellvane/config.dat").string());
    EXPECT_NE(said.find("cannot make the folder"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot make the folder"), said.rfind("cannot make the folder")); // once
    EXPECT_FALSE(std::ofstream(path).is_open());
}
