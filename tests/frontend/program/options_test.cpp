// The command line and drellvane.cfg: values checked before anything starts, the file read
// first and overridden by the command line, its bad lines named by file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/program/options_file.h"
#include "frontend/program/program.h"
#include "machine/options.h"

namespace {

// Runs the real parser on a fresh options record and passes its code on: -1 to carry on, 0 after
// help, 2 for a refused value with the reason in `message`. The options are looked at after `args`
// is gone, so the parser must copy what it keeps from argv.
int Parse(std::vector<std::string> args, std::string& message) {
    machine::Options = machine::OptionsRecord{};
    // The program's name goes in as argv[0], and before the pointers are taken: an insertion
    // afterwards would move the strings they point into.
    args.insert(args.begin(), "drellvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    message.clear();
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), message);
}

// What the tests parse must not stay behind for the tests after them.
struct Reset : ::testing::Environment {
    void TearDown() override { machine::Options = machine::OptionsRecord{}; }
};
// The variable exists for its initialiser, which registers the environment before the tests are
// run. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] const auto* const ResetOptions = ::testing::AddGlobalTestEnvironment(new Reset);

// A folder with an options file of its own, handed to the parser through --data. It is not removed
// afterwards, and a later run uses it again.
struct Folder {
    std::string Path;
    explicit Folder(const std::string& name) : Path(::testing::TempDir() + "/" + name) {
        std::filesystem::create_directories(Path);
    }
    // Replaces the whole file. The stream is a temporary, so it is closed at the end of the
    // statement and the text is complete on disk before Parse reads it.
    void Config(const std::string& text) const { std::ofstream(Path + "/drellvane.cfg") << text; }
};

TEST(CommandLine, LinkValuesAreCheckedBeforeAnythingStarts) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        const char* MessageHas;
    };
    // An empty MessageHas is found in every string, so in the accepted rows only the code decides.
    const Case cases[] = {
        {{"--com1", "nullmodem port:5000"}, -1, ""},
        {{"--com2=nullmodem server:10.0.0.2 port:5000"}, -1, ""},
        {{"--com4", "modem listenport:2323"}, -1, ""},
        {{"--com1", "nullmodem port:99999"}, 2, "--com1"},
        {{"--com3", "telephone"}, 2, "not a kind of line"},
        {{"--com1", "direct"}, 2, "realport"},
        {{"--link-timeout", "0"}, 2, "at least 1"},
        {{"--link-timeout", "1"}, -1, ""},
    };
    std::string message;
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.Args, message), c.Code) << c.Args[0] << ": " << message;
        EXPECT_NE(message.find(c.MessageHas), std::string::npos) << message;
    }
    // The checks above look at codes and messages; this one shows that accepted values arrive in
    // the options, with --com2 stored at index 2.
    ASSERT_EQ(Parse({"--com2", "pty", "--link-timeout", "7"}, message), -1);
    EXPECT_EQ(machine::Options.Com[2], "pty");
    EXPECT_EQ(machine::Options.LinkTimeoutSec, 7u);
}

TEST(CommandLine, InternetValuesAreCheckedBeforeAnythingStarts) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        const char* MessageHas;
    };
    // The numbers sit just outside their ranges where they can: 0 and 31 for a delay of 1 to 30,
    // and 65 characters for a password of at most 64.
    const Case cases[] = {
        {{"--net", "host"}, -1, ""},
        {{"--net=join:example.org:4000"}, -1, ""},
        {{"--net", "join:"}, 2, "the hub's address"},
        {{"--net", "host:70000"}, 2, "1 to 65535"},
        {{"--net", "serve"}, 2, "off, host"},
        {{"--net-delay", "0"}, 2, "1 to 30"},
        {{"--net-delay", "31"}, 2, "1 to 30"},
        {{"--net-delay", "many"}, 2, "whole number"},
        {{"--net-password", std::string(65, 'w')}, 2, "at most 64"},
        {{"--net-password"}, 2, "needs a value"},
        {{"--serve=0"}, 2, "1 to 65535"},
        {{"--serve=port"}, 2, "1 to 65535"},
        {{"--no-port-mapping=yes"}, 2, "takes no value"},
        {{"--net-predict", "maybe"}, 2, "on or off"},
    };
    std::string message;
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.Args, message), c.Code) << c.Args[0] << ": " << message;
        EXPECT_NE(message.find(c.MessageHas), std::string::npos) << message;
    }
    // The port after --serve is optional: a number that follows is it, an option is not.
    ASSERT_EQ(Parse({"--serve", "--net-delay", "4"}, message), -1) << message;
    EXPECT_TRUE(machine::Options.Serve);
    // With no number after --serve the default port stands, and --net-delay is still read as an
    // option of its own.
    EXPECT_EQ(machine::Options.ServePort, 34460);
    EXPECT_EQ(machine::Options.NetDelay, 4);
    ASSERT_EQ(Parse({"--serve", "5000", "--net-password", "drell", "--no-port-mapping"}, message), -1)
        << message;
    EXPECT_EQ(machine::Options.ServePort, 5000);
    EXPECT_EQ(machine::Options.NetPassword, "drell");
    EXPECT_TRUE(machine::Options.NoPortMapping);
    ASSERT_EQ(Parse({"--net", "join:10.1.2.3"}, message), -1);
    EXPECT_EQ(machine::Options.Net, "join:10.1.2.3");
    // Each Parse starts from a fresh record, so the --serve of the call before has left nothing
    // behind.
    EXPECT_FALSE(machine::Options.Serve);
    // Internet battles predict unless told not to.
    EXPECT_TRUE(machine::Options.NetPredict);
    ASSERT_EQ(Parse({"--net", "host", "--net-predict", "off"}, message), -1) << message;
    EXPECT_FALSE(machine::Options.NetPredict);
}

TEST(OptionsFile, LinesSplitAsAShellWould) {
    struct Case {
        const char* Line;
        std::vector<std::string> Words;
    };
    // A # opens a comment only at the start of a word, so x#y stays whole. Quotes may open in the
    // middle of a word, as after --com2=, and join what they hold to it. A carriage return counts
    // as blank, which lets files with CR LF line ends work.
    const Case cases[] = {
        {"", {}},
        {"   # only a comment", {}},
        {"--headless", {"--headless"}},
        {"--com1 \"nullmodem port:5000\"", {"--com1", "nullmodem port:5000"}},
        {"--com1 'modem listenport:2323'  # the phone line", {"--com1", "modem listenport:2323"}},
        {"--input my\\ script.txt", {"--input", "my script.txt"}},
        {"--trace \"a \\\"b\\\" c\"", {"--trace", "a \"b\" c"}},
        {"--trace x#y", {"--trace", "x#y"}},
        {"\t--scale\t2\r", {"--scale", "2"}},
        {"--com2=\"nullmodem server:h port:1\"", {"--com2=nullmodem server:h port:1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(SplitOptionsLine(c.Line, words, error)) << c.Line;
        EXPECT_EQ(words, c.Words) << c.Line;
    }
    std::vector<std::string> words;
    std::string error;
    // A quote left open, double or single, refuses the line; the rest of it is not taken as a
    // word.
    EXPECT_FALSE(SplitOptionsLine("--com1 \"nullmodem port:5000", words, error));
    EXPECT_FALSE(SplitOptionsLine("--com1 'pty", words, error));
    EXPECT_NE(error.find("not closed"), std::string::npos);
}

TEST(OptionsFile, ReadBeforeTheCommandLineWhichOverridesIt) {
    const Folder data("optfile-good");
    data.Config("# set up once\n"
                "--com1 \"nullmodem port:5000\"\n"
                "\n"
                "--link-timeout 30\n"
                "--com2 pty\n"
                "--trace battles.trace\n");
    std::string message;
    ASSERT_EQ(Parse({"--data", data.Path, "--link-timeout", "9"}, message), -1) << message;
    EXPECT_EQ(machine::Options.Com[1], "nullmodem port:5000");
    EXPECT_EQ(machine::Options.Com[2], "pty");
    EXPECT_EQ(machine::Options.LinkTimeoutSec, 9u);
    // A file named in the file lies beside it.
    EXPECT_EQ(std::filesystem::path(machine::Options.Trace).filename(), "battles.trace");
    // Both sides are made canonical because the same folder can be spelled in two ways, with a
    // doubled slash or through a link.
    EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::path(machine::Options.Trace).parent_path()),
              std::filesystem::weakly_canonical(data.Path));
    // "none" takes a port back.
    ASSERT_EQ(Parse({"--data=" + data.Path, "--com2", "none"}, message), -1) << message;
    // The first port comes from the file again, as Parse cleared it; "none" on the command line
    // empties only the port it names.
    EXPECT_EQ(machine::Options.Com[1], "nullmodem port:5000");
    EXPECT_TRUE(machine::Options.Com[2].empty());
    // Without --data the file is looked for where we stand; this folder has none.
    ASSERT_EQ(Parse({}, message), -1) << message;
    EXPECT_TRUE(machine::Options.Com[1].empty());
}

TEST(OptionsFile, ABadLineIsNamedByFileAndLine) {
    struct Case {
        const char* Text;
        const char* MessageHas;
    };
    const Case cases[] = {
        {"--headless\n--com1 \"nullmodem port:0\"\n", "drellvane.cfg:2: --com1"},
        {"\n\n--frobnicate\n", "drellvane.cfg:3: unknown option"},
        {"--com1 \"pty\n", "drellvane.cfg:1: the quote"},
        {"--scale\n", "drellvane.cfg:1: option --scale needs a value"},
        {"--data elsewhere\n", "drellvane.cfg:1: --data belongs on the command line"},
        {"--help\n", "drellvane.cfg:1: --help belongs on the command line"},
        {"--link-timeout 0\n", "drellvane.cfg:1: --link-timeout must be at least 1"},
    };
    const Folder data("optfile-bad");
    std::string message;
    for (const Case& c : cases) {
        // Each row replaces the file of the row before, so its message can only come from its own
        // text.
        data.Config(c.Text);
        EXPECT_EQ(Parse({"--data", data.Path}, message), 2) << c.Text;
        EXPECT_NE(message.find(c.MessageHas), std::string::npos) << message;
    }
    // Help is given whatever the file holds.
    testing::internal::CaptureStdout();
    // The file still holds the last row's --link-timeout 0, which is refused with 2 on its own;
    // --help must give 0 all the same.
    EXPECT_EQ(Parse({"--data", data.Path, "--help"}, message), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--com1"), std::string::npos);
}

TEST(OptionsFile, LookedForInTheDataFolder) {
    // An empty folder gives the bare name, relative to the current directory, and no leading slash
    // that would point at the root.
    EXPECT_EQ(OptionsFilePath(""), "drellvane.cfg");
    EXPECT_EQ(OptionsFilePath("play"), "play/drellvane.cfg");
}

} // namespace
