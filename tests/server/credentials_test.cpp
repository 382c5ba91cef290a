// Secrets from systemd's credentials folder: what is taken as the password and what is refused.
// And the whole way: a lobby given its Redis password only as a credential reaches a Redis that
// demands one.

#include "server/credentials.h"
#include "server/lobby_process.h"
#include "server/redis_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class CredentialsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("skirmora-credentials-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    fs::path folder;
};

// Sets an environment variable for one scope; the lobby processes started inside inherit it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST_F(CredentialsFolder, TakesTheFileWithoutItsLineBreakAndRefusesWhatIsNoSecretFile) {
    write("plain", "s3cret");
    write("echoed", "s3cret\n");
    write("windows", "s3cret\r\n");
    write("inner", "two\nlines\n");
    write("empty", "");
    write("huge", std::string(5000, 'x'));
    fs::create_directory(folder / "folder");
    const std::string dir = folder.string();
    struct Case {
        const char* folder;
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {dir.c_str(), "plain", "s3cret"},
        {dir.c_str(), "echoed", "s3cret"},
        {dir.c_str(), "windows", "s3cret"},
        {dir.c_str(), "inner", "two\nlines"},
        {dir.c_str(), "empty", ""},
        {dir.c_str(), "huge", std::nullopt},
        {dir.c_str(), "folder", std::nullopt},
        {dir.c_str(), "missing", std::nullopt},
        // Only names inside the folder: a name is never a path.
        {dir.c_str(), "../" + folder.filename().string() + "/plain", std::nullopt},
        {dir.c_str(), "", std::nullopt},
        {"", "plain", std::nullopt},
        {nullptr, "plain", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lobby::readCredential(c.folder, c.name), c.expected)
            << (c.folder ? c.folder : "(null)") << " / " << c.name;
}

TEST_F(CredentialsFolder, RedisPasswordComesFromTheCredentialBeforeTheEnvironment) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    redis.command({"CONFIG", "SET", "requirepass", "s3cret"});
    write("redis-password", "s3cret\n");
    const std::vector<std::string> flags = {"--redis", redis.url()};

    {
        // No password anywhere: every request is refused as the store being away.
        ScopedVariable none("CREDENTIALS_DIRECTORY", "");
        LobbyProcess lobby(flags);
        EXPECT_EQ(post(lobby.port(), listRequest()).status, 503) << lobby.output();
    }
    {
        // A wrong one in the environment loses to the credential.
        ScopedVariable credentials("CREDENTIALS_DIRECTORY", folder.string());
        ScopedVariable wrong("SKIRMORA_REDIS_PASSWORD", "wrong");
        LobbyProcess lobby(flags);
        EXPECT_EQ(post(lobby.port(), listRequest()).status, 200) << lobby.output();
        EXPECT_GE(createRoom(lobby.port()), 0);
        EXPECT_EQ(lobby.output().find("s3cret"), std::string::npos) << "the password was logged";
    }
    {
        // Without a credential the environment still serves ./lobby.sh users.
        ScopedVariable credentials("CREDENTIALS_DIRECTORY", "");
        ScopedVariable right("SKIRMORA_REDIS_PASSWORD", "s3cret");
        LobbyProcess lobby(flags);
        EXPECT_EQ(post(lobby.port(), listRequest()).status, 200) << lobby.output();
    }
}
