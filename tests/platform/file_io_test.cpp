// The game's file reading and writing: only regular files below the limit are read, never
// blocking on a pipe or reading a device forever; a write replaces the file whole through a fresh
// temporary file and never writes through a link planted beside the target.

#include "platform/file_io.h"

#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(FileIoTest, ReadsOnlyRegularFilesWithinTheLimit) {
    StoreWorkDir dir;
    writeTextFile("small", "12345");
    writeTextFile("exact", std::string(100, 'x'));
    writeTextFile("over", std::string(101, 'x'));
    // A sparse file: large to the reader, nothing on disk.
    writeTextFile("huge", "");
    fs::resize_file("huge", 50u << 20);
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    fs::create_symlink("/dev/zero", "zero");
    fs::create_symlink("small", "link");
    fs::create_directory("folder");

    struct Case {
        const char* path;
        FileRead::Status status;
        std::string text;
    };
    const Case cases[] = {
        {"small", FileRead::Ok, "12345"},
        {"link", FileRead::Ok, "12345"},
        {"exact", FileRead::Ok, std::string(100, 'x')},
        {"over", FileRead::TooLarge, ""},
        {"huge", FileRead::TooLarge, ""},
        {"pipe", FileRead::NotRegular, ""},
        {"zero", FileRead::NotRegular, ""},
        {"folder", FileRead::NotRegular, ""},
        {"missing", FileRead::Missing, ""},
        {"small/x", FileRead::Missing, ""},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const FileRead read = readFile(c.path, 100);
        EXPECT_EQ(read.status, c.status) << c.path << ": " << read.reason();
        EXPECT_EQ(read.text, c.text) << c.path;
        EXPECT_EQ(readWholeFile(c.path, 100).has_value(), c.status == FileRead::Ok) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
    }
    EXPECT_EQ(readFile("over", 100).reason(), "larger than 100 bytes");
}

TEST(FileIoTest, WritesThroughAFreshTemporaryFileAndNeverThroughALink) {
    StoreWorkDir dir;
    writeTextFile("victim", "keep me");
    fs::create_directory("save");
    // Links planted where a fixed temporary name would be.
    fs::create_symlink("../victim", "save/video.json.tmp");
    fs::create_symlink("../victim", "save/.video.json.tmp");
    ASSERT_TRUE(writeFileAtomically("save/video.json", "new"));
    ASSERT_TRUE(writeFileAtomically("save/video.json", "newer"));
    EXPECT_EQ(contentOf("victim"), "keep me");
    EXPECT_EQ(contentOf("save/video.json"), "newer");
    EXPECT_FALSE(fs::is_symlink("save/video.json"));
    EXPECT_EQ(fs::status("save/video.json").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                               fs::perms::group_read |
                                                               fs::perms::others_read);
    // Nothing is left beside the file but the planted links.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator("save"))
        entries += entry.path().filename() != "addressService";
    EXPECT_EQ(entries, 3);

    // A missing folder writes nothing and says so.
    EXPECT_FALSE(writeFileAtomically("nowhere/video.json", "x"));
    EXPECT_FALSE(fs::exists("nowhere"));
}
// A save beyond `ulimit -f` runs in a child process with the signal's default action, as the game
// starts: without keepRunningPastFileSizeLimit the kernel ends the process with SIGXFSZ.
void saveUnderFileSizeLimit(bool keepRunning) {
    std::signal(SIGXFSZ, SIG_DFL);
    if (keepRunning) keepRunningPastFileSizeLimit();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = writeFileAtomically("player4.json", std::string(4096, 'n'));
    // Exit 0 only when the write failed and left the old file whole.
    std::_Exit(!written && contentOf("player4.json") == "old fighter" ? 0 : 1);
}

TEST(FileIoDeathTest, AWriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreWorkDir dir;
    writeTextFile("player4.json", "old fighter");
    EXPECT_EXIT(saveUnderFileSizeLimit(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(saveUnderFileSizeLimit(false), testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(contentOf("player4.json"), "old fighter");
    // No temporary file is left behind by the failed writes.
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().filename().string().rfind(".player4.json", 0), 0u) << entry.path();
}
} // namespace
