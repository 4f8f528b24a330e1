#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fe_fixture.h"
#include "frontend/program/settings_file.h"
#include "services/settings.h"

namespace {

// A complete, well-formed settings file as lines (1-based in the comments below).
std::vector<std::string> Lines() {
    std::vector<std::string> l = {"Quenmarl", "9600", "2", "TRUE", "FALSE", "200", "1"};
    for (int k : {75, 77, 72, 29, 80, 54, 30, 32, 17, 42, 16, 31}) l.push_back(std::to_string(k));
    for (int i = 1; i <= 9; ++i) l.push_back("Ship " + std::to_string(i));
    for (int i = 1; i <= 9; ++i) l.push_back("Comment " + std::to_string(i));
    return l;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

class SettingsFile : public FrontendTest {};

} // namespace

TEST_F(SettingsFile, ReadsEveryFieldInFileOrder) {
    Write("config.dat", Join(Lines()));
    ReadSettingsFile("config.dat");
    const SettingsRecord& s = Settings;
    EXPECT_EQ(s.PlayerName, "Quenmarl");
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.ComPort, 2);
    EXPECT_TRUE(s.SoundEffects);
    EXPECT_FALSE(s.Music);
    EXPECT_EQ(s.Volume, 200);
    EXPECT_EQ(s.GameSpeed, 1);
    EXPECT_EQ(s.Keys[1].AntiClockwise, 75);
    EXPECT_EQ(s.Keys[1].Special, 54);
    EXPECT_EQ(s.Keys[2].Fire, 42);
    // Player 2's special comes before player 2's reverse in the file.
    EXPECT_EQ(s.Keys[2].Special, 16);
    EXPECT_EQ(s.Keys[2].Reverse, 31);
    EXPECT_EQ(s.ShipName[9], "Ship 9");
    EXPECT_EQ(s.ShipComment[1], "Comment 1");
}

TEST_F(SettingsFile, LineRules) {
    // A blank line among the numbers is skipped by the next number: with a blank line 9 every
    // later number comes from one line further down, and the last one meets the first ship
    // name, which is no number and so empties the rest of the file.
    {
        auto l = Lines();
        l[8] = "";
        Write("a.dat", Join(l));
        ReadSettingsFile("a.dat");
        EXPECT_EQ(Settings.Keys[1].AntiClockwise, 75);
        EXPECT_EQ(Settings.Keys[1].Clockwise, 72);
        EXPECT_EQ(Settings.Keys[2].Special, 31);
        EXPECT_EQ(Settings.Keys[2].Reverse, 0);
        EXPECT_EQ(Settings.ShipName[1], "");
        // One blank line more (inserted, not replacing) leaves every field readable.
        l = Lines();
        l.insert(l.begin() + 8, "");
        Write("a.dat", Join(l));
        ReadSettingsFile("a.dat");
        EXPECT_EQ(Settings.Keys[1].Clockwise, 77);
        EXPECT_EQ(Settings.Keys[2].Reverse, 31);
        EXPECT_EQ(Settings.ShipName[1], "Ship 1");
    }
    // A 30-character name keeps 25; the next line is still the next ship's name.
    {
        auto l = Lines();
        l[19] = std::string(25, 'N') + "XXXXX";
        Write("b.dat", Join(l));
        ReadSettingsFile("b.dat");
        EXPECT_EQ(Settings.ShipName[1], std::string(25, 'N'));
        EXPECT_EQ(Settings.ShipName[2], "Ship 2");
    }
    // Only "TRUE" exactly switches a sound on.
    for (const char* word : {"true", "TRUE ", " TRUE", "True", "YES"}) {
        auto l = Lines();
        l[3] = word;
        l[4] = "TRUE";
        Write("c.dat", Join(l));
        ReadSettingsFile("c.dat");
        EXPECT_FALSE(Settings.SoundEffects) << word;
        EXPECT_TRUE(Settings.Music);
    }
    // Numbers: "$" hexadecimal, trailing words ignored, low 8 bits for bytes, low 16 for words.
    {
        auto l = Lines();
        l[1] = "  -19200  baud";
        l[2] = "$103";
        l[5] = "70000";
        l[7] = "\t$4B";
        Write("d.dat", Join(l));
        ReadSettingsFile("d.dat");
        EXPECT_EQ(Settings.BaudRate, -19200);
        EXPECT_EQ(Settings.ComPort, 3);
        EXPECT_EQ(Settings.Volume, static_cast<std::int16_t>(70000 - 65536));
        EXPECT_EQ(Settings.Keys[1].AntiClockwise, 0x4B);
    }
    // A malformed number zeroes it and everything after it in the file.
    {
        auto l = Lines();
        l[6] = "1x";
        Write("e.dat", Join(l));
        ReadSettingsFile("e.dat");
        EXPECT_EQ(Settings.Volume, 200);
        EXPECT_EQ(Settings.GameSpeed, 0);
        EXPECT_EQ(Settings.Keys[1].AntiClockwise, 0);
        EXPECT_EQ(Settings.ShipName[1], "");
        EXPECT_EQ(Settings.ShipComment[9], "");
    }
    // A file cut short reads the rest as empty and zero; a missing file reads all of it so.
    {
        auto l = Lines();
        l.resize(3);
        Write("f.dat", Join(l) + "TR");
        ReadSettingsFile("f.dat");
        EXPECT_EQ(Settings.ComPort, 2);
        EXPECT_FALSE(Settings.SoundEffects);
        EXPECT_EQ(Settings.Volume, 0);
        ReadSettingsFile("missing.dat");
        EXPECT_EQ(Settings.PlayerName, "");
        EXPECT_EQ(Settings.BaudRate, 0);
    }
}

TEST_F(SettingsFile, UnknownAsksTheQuestionsInBothFiles) {
    // config.dat asks and gives no key; config2.dat is read and asks again.
    auto first = Lines();
    first[3] = "UNKNOWN";
    first[7] = "0";
    Write("config.dat", Join(first));
    auto second = Lines();
    second[3] = "UNKNOWN";
    second[4] = "TRUE";
    Write("config2.dat", Join(second));
    Type("yYy"
         "Yn"
         "n");
    LoadSettings();
    // The second file's answers: a card, no effects, and "n" for music keeps its "TRUE".
    EXPECT_FALSE(Settings.SoundEffects);
    EXPECT_TRUE(Settings.Music);
    EXPECT_EQ(Settings.Keys[1].AntiClockwise, 75);
    EXPECT_EQ(machine::KeyboardQueueCount(), 0) << "six keystrokes: three questions in each file";
}

TEST_F(SettingsFile, NoCardAsksNothingMore) {
    auto l = Lines();
    l[3] = "UNKNOWN";
    Write("config.dat", Join(l));
    Type("NY");
    LoadSettings();
    EXPECT_FALSE(Settings.SoundEffects);
    EXPECT_FALSE(Settings.Music);
    EXPECT_EQ(machine::KeyboardQueueCount(), 1) << "only the first question was asked";
    FlushKeyboard();
}

TEST_F(SettingsFile, SaveWritesThe37LinesAndReadsBackTheSame) {
    Write("config.dat", Join(Lines()));
    ReadSettingsFile("config.dat");
    Settings.PlayerName = "";
    Settings.BaudRate = -5;
    Settings.Volume = -30;
    Settings.Keys[2].Reverse = 31;
    Settings.ShipComment[4] = "";
    Settings.ShipName[9] = std::string(25, 'z');
    ASSERT_TRUE(SaveSettings());
    const std::string text = Read("config.dat");
    EXPECT_EQ(text, SettingsText());
    EXPECT_FALSE(std::filesystem::exists("config.dat.tmp"));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "-5");
    EXPECT_EQ(lines[3], "TRUE");
    EXPECT_EQ(lines[4], "FALSE");
    EXPECT_EQ(lines[18], "31");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    const SettingsRecord saved = Settings;
    Settings = SettingsRecord{};
    ReadSettingsFile("config.dat");
    EXPECT_EQ(SettingsText(), [&] {
        const SettingsRecord now = Settings;
        Settings = saved;
        std::string t = SettingsText();
        Settings = now;
        return t;
    }());
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileWhole) {
    Write("config.dat", "old settings\r\n");
    // The disk takes no more than a few bytes of any file: the new settings cannot be
    // written whole.
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveSettings();
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Read("config.dat"), "old settings\r\n");
    // A folder standing where the usual temporary file goes does not stop a save.
    std::filesystem::create_directory("config.dat.tmp");
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(Read("config.dat"), SettingsText());
}

TEST_F(SettingsFile, SoundConfigByteForByte) {
    ASSERT_TRUE(WriteSoundConfig(220, 5, 1));
    const std::string expected =
        "*******************************\r\n"
        "*     SOUND SYSTEM SOURCE     *\r\n"
        "*     CONFIGURATION  FILE     *\r\n"
        "*******************************\r\n"
        "\r\n"
        "DEFAULT MUSIC SYSTEM = 1       (= 0 OFF, = 1 SB, = 2 SBPRO)\r\n"
        "DEFAULT MUSIC MODE = 00        (= X0 MUSIC&FX, = X1 MUSIC, = X2 FX, = X3 OFF)\r\n"
        "SOUNDCARD BASE PORT = 220      (= 210, 220, 230, 240, 250, 260, 270, 280)\r\n"
        "                               (= PAS+/16: 388, 384, 38C, 288, 280, 284, 28C) \r\n"
        "SOUNDCARD DMA NUMBER = 1       (= 0,1,3,5,6,7, SB/SBPro: 0 .. 3)\r\n"
        "SOUNDCARD IRQ NUMBER =  5      (= 02, 03, 05, 07, 10, GUS: 11)\r\n"
        "DEFAULT SAMPLINGRATE = 22222   (= 10000 - 44100, GUS: 44100)\r\n"
        "SYSTEM COMPATIBILITY = 0       (= 0 FOR DOS, = 1 FOR WINDOWS)\r\n";
    EXPECT_EQ(Read("ss3.cfg"), expected);
    EXPECT_NE(SoundConfigText(240, 10, 3).find("SOUNDCARD IRQ NUMBER = 10      ("), std::string::npos);
    EXPECT_NE(SoundConfigText(240, 10, 3).find("BASE PORT = 240      ("), std::string::npos);
}

TEST_F(SettingsFile, BothSavesReplaceTheFileRatherThanRewriteIt) {
    // A second name for the old file's bytes: rewriting the file in place would change them,
    // writing a new file and renaming it over the old name leaves them as they were. So a
    // kill half way through a save can only ever leave the old file or the new one.
    struct Save {
        const char* File;
        bool (*Run)();
    };
    const Save saves[] = {
        {"config.dat", [] { return SaveSettings(); }},
        {"ss3.cfg", [] { return WriteSoundConfig(220, 5, 1); }},
    };
    for (const Save& s : saves) {
        SCOPED_TRACE(s.File);
        const std::string old = std::string("old ") + s.File + "\r\n";
        Write(s.File, old);
        std::filesystem::create_hard_link(s.File, "second-name");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Read("second-name"), old);
        EXPECT_NE(Read(s.File), old);
        EXPECT_FALSE(std::filesystem::exists(std::string(s.File) + ".tmp"));
        std::filesystem::remove("second-name");
    }
}

TEST_F(SettingsFile, AFolderInTheWayOfASaveIsLeftAlone) {
    std::filesystem::create_directory("ss3.cfg");
    std::filesystem::create_directory("config.dat");
    EXPECT_FALSE(WriteSoundConfig(220, 5, 1));
    EXPECT_FALSE(SaveSettings());
    EXPECT_TRUE(std::filesystem::is_directory("ss3.cfg"));
    EXPECT_TRUE(std::filesystem::is_directory("config.dat"));
    EXPECT_FALSE(std::filesystem::exists("ss3.cfg.tmp"));
    EXPECT_FALSE(std::filesystem::exists("config.dat.tmp"));
}
