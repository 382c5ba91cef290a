// The game's command line, as the man page documents it: --help and --version print and end
// with status 0 without opening a window; without a display the game says so in one line and
// ends with status 1 instead of aborting. Runs the packaged binary from the unpacked tree.

#include "e2e/process.h"
#include "package/package_tree.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {
using namespace e2e;
using package::tree;

struct GameRun {
    int status = -1;
    std::string output;
};

// The game with `arguments` and `environment`, its output gathered; gives up after 20 s.
GameRun runGame(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    const fs::path folder = tree().work / "command_line", log = folder / "log";
    fs::create_directories(folder);
    std::vector<std::string> argv = {(tree().root / "usr/games/skirmora").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(folder, environment, argv, log);
    GameRun run;
    run.status = waitExit(pid, 20s);
    stop(pid);
    run.output = readFile(log);
    return run;
}

int lineCount(const std::string& text) {
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.empty() ? 0 : 1;
    return count;
}
} // namespace

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutAWindow) {
    ASSERT_EQ(tree().error, "");
    // No display at all: printing must not need one.
    const GameRun help = runGame({"--help"}, {"DISPLAY="});
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("--help"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    const GameRun version = runGame({"--version"}, {"DISPLAY="});
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_NE(version.output.find(SKIRMORA_VERSION), std::string::npos) << version.output;

    // Every option --help lists is in the man page.
    std::string page = capture("zcat '" + (tree().root / "usr/share/man/man6/skirmora.6.gz").string() + "'");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it)
        EXPECT_NE(page.find(it->str()), std::string::npos) << it->str() << " is not in the man page";
}

TEST(CommandLine, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
    ASSERT_EQ(tree().error, "");
    struct Case {
        const char* what;
        std::vector<std::string> environment;
    } cases[] = {
        {"DISPLAY empty, as unset", {"DISPLAY="}},
        // A display nobody serves: the connection is refused.
        {"DISPLAY refused", {"DISPLAY=:" + std::to_string(900 + getpid() % 50)}},
    };
    for (const Case& c : cases) {
        const GameRun run = runGame({}, c.environment);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_EQ(lineCount(run.output), 1) << c.what << "\n" << run.output;
    }
}
