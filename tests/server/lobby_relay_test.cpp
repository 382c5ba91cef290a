// The relay credentials the lobby hands to full rooms: the shared-secret scheme the relay checks,
// who gets them and when, and where the secret may come from (never the command line).

#include "server/lobby_options.h"
#include "server/lobby_process.h"
#include "server/redis_process.h"
#include "server/relay_credentials.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The username must be the expiry, a colon, then the member, exactly as given. The password must
// match a fixed expected string, so any change to what is signed, how it is signed or how it is
// encoded fails here.
TEST(RelayCredentials, SignTheExpiryAndMemberWithTheSharedSecret) {
    // Passwords as `printf %s user | openssl dgst -sha1 -hmac secret -binary | base64` makes them.
    const struct {
        const char* secret;
        const char* member;
        // An absolute time in seconds, not a duration. It is copied as-is into the username:
        // 1700003600 with member 7-1 gives 1700003600:7-1.
        int64_t expires;
        const char* username;
        const char* password;
    } cases[] = {
        {"north-wind", "42-0", 1700000000, "1700000000:42-0", "cbKu0BDvRWO9Wp0VF5oRHKPjY0s="},
        {"north-wind", "7-1", 1700003600, "1700003600:7-1", "eQ1K5hv77YrCVsTLjImerqa4Iks="},
    };
    for (const auto& c : cases) {
        // No clock is involved, since the expiry is passed in, so the expected values never go
        // stale.
        const lobby::RelayCredentials made = lobby::relayCredentials(c.secret, c.member, c.expires);
        EXPECT_EQ(made.username, c.username);
        // Streaming the username names the case that failed.
        EXPECT_EQ(made.password, c.password) << c.username;
    }
}

// Gives each test an empty scratch folder with a credentials subfolder that loadRelaySecret can be
// pointed at.
class LobbyRelay : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing
        // one folder.
        folder = fs::temp_directory_path() / ("skirmora-relay-" + std::to_string(getpid()));
        // Clears anything left by an earlier run with the same process id before recreating the
        // folder.
        fs::remove_all(folder);
        fs::create_directories(folder / "credentials");
    }
    void TearDown() override { fs::remove_all(folder); }
    // Writes in binary mode so a trailing newline lands as written. The temporary stream is closed
    // at the end of the statement, so the file is complete before its path is returned for use as
    // a flag.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }
    fs::path folder;
};

TEST_F(LobbyRelay, TheSecretComesFromTheCredentialOrAFileAndGoesWithAnAddress) {
    // The expected secret has no newline, so loading must strip the one written here.
    const std::string file = write("secret", "from-the-file\n");
    const std::string empty = write("empty", "");
    // A secret in the credentials folder takes priority over --turn-secret-file whenever both are
    // present.
    write("credentials/turn-secret", "from-the-credential\n");
    const std::string credentials = (folder / "credentials").string();
    // Never created, so this one path serves both as an absent credentials folder and as a missing
    // secret file.
    const std::string none = (folder / "nothing-here").string();
    const struct {
        const char* what;
        std::vector<std::string> flags;
        std::string credentialsFolder;
        bool accepted;
        std::string secret;
    } cases[] = {
        {"no relay at all", {}, none, true, ""},
        {"a file",
         {"--turn-address", "192.0.2.7:3478", "--turn-secret-file", file},
         none,
         true,
         "from-the-file"},
        {"the credential wins",
         {"--turn-address", "192.0.2.7:3478", "--turn-secret-file", file},
         credentials,
         true,
         "from-the-credential"},
        {"the credential alone",
         {"--turn-address", "192.0.2.7:3478"},
         credentials,
         true,
         "from-the-credential"},
        {"an address without a secret", {"--turn-address", "192.0.2.7:3478"}, none, false, ""},
        {"a file that is not there",
         {"--turn-address", "192.0.2.7:3478", "--turn-secret-file", none},
         none,
         false,
         ""},
        {"an empty secret",
         {"--turn-address", "192.0.2.7:3478", "--turn-secret-file", empty},
         none,
         false,
         ""},
        {"a secret with no address to offer", {"--turn-secret-file", file}, none, false, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        // Every flag set here parses. Refusals come only from loadRelaySecret, which checks the
        // combination: an address needs a secret, and a secret needs an address.
        std::optional<lobby::LobbyOptions> options = lobby::parseOptions(c.flags, error);
        ASSERT_TRUE(options) << c.what << ": " << error;
        EXPECT_EQ(lobby::loadRelaySecret(*options, c.credentialsFolder.c_str(), error), c.accepted) << c.what;
        if (!c.accepted) {
            // A refusal must always explain itself in error.
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(options->relay.secret, c.secret) << c.what;
        // The relay counts as enabled exactly when a non-empty secret was loaded. With no flags
        // and no credential, loading succeeds with the relay off.
        EXPECT_EQ(options->relay.enabled(), !c.secret.empty()) << c.what;
    }
    // The address is what the game can read: four octets and a port.
    for (const char* bad :
         {"relay.example:3478", "192.0.2.7", "192.0.2.7:0", "192.0.2.7:70000", "192.0.2:3478"}) {
        std::string error;
        // Refused at parsing: a hostname, a missing port, port 0, a port above 65535, and only
        // three octets.
        EXPECT_FALSE(lobby::parseOptions({"--turn-address", bad}, error)) << bad;
    }
}

// Both room stores: only members of a full room get credentials, each its own, made with the
// secret and good for the configured time.
TEST_F(LobbyRelay, FullRoomsGetRelayCredentialsFromEitherStore) {
    // A distinctive value, so finding it in an answer or the log can only mean it leaked.
    const std::string secret = "shared-with-the-relay-9f3c";
    const std::string file = write("secret", secret + "\n");
    // One Redis serves both passes. Only the second pass hands its URL to the lobby.
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    for (bool inRedis : {false, true}) {
        SCOPED_TRACE(inRedis ? "rooms in Redis" : "rooms in memory");
        std::vector<std::string> flags = {
            "--turn-address", "192.0.2.7:3478", "--turn-secret-file", file, "--turn-credential-s", "1800"};
        if (inRedis) flags.insert(flags.end(), {"--redis", redis.url()});
        LobbyProcess lobbyProcess(flags);
        const int port = lobbyProcess.port();
        // A room of two, so the second join fills it.
        const int code = createRoom(port, 2);
        ASSERT_GT(code, 0);
        ASSERT_EQ(post(port, joinRequest(code, "", ":50001")).body.value("response", ""), "OK");
        EXPECT_FALSE(post(port, statusRequest(code, ":50001")).body.contains("relay"))
            << "a room not full yet";
        ASSERT_EQ(post(port, joinRequest(code, "", ":50002")).body.value("response", ""), "OK");
        // Port :50003 never joined, so even a full room refuses it rather than handing it
        // credentials.
        EXPECT_EQ(post(port, statusRequest(code, ":50003")).body.value("response", ""),
                  "not a member of this room");

        // Read after the room filled. The expiry should land near now plus the 1800 seconds from
        // --turn-credential-s, within 30 seconds of slack for the requests.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::string usernames[2];
        for (int member = 0; member < 2; member++) {
            const json answer = post(port, statusRequest(code, member == 0 ? ":50001" : ":50002")).body;
            ASSERT_TRUE(answer.contains("relay")) << answer.dump();
            const json& relay = answer["relay"];
            EXPECT_EQ(relay.value("address", ""), "192.0.2.7:3478");
            const std::string username = relay.value("username", "");
            // Split at the first colon: the expiry before it, the member after.
            const size_t colon = username.find(':');
            ASSERT_NE(colon, std::string::npos) << username;
            const int64_t expires = std::stoll(username.substr(0, colon));
            EXPECT_NEAR(static_cast<double>(expires), static_cast<double>(now + 1800), 30) << username;
            // The member is the room code, a dash and the slot, for example code 42 slot 0 gives
            // 42-0.
            EXPECT_EQ(username.substr(colon + 1), std::to_string(code) + "-" + std::to_string(member));
            // Recomputing with the known secret proves the lobby signs with the same scheme and
            // the same expiry it reports.
            EXPECT_EQ(relay.value("password", ""),
                      lobby::relayCredentials(secret, username.substr(colon + 1), expires).password);
            // Searches the whole serialized answer, not just the relay object.
            EXPECT_EQ(answer.dump().find(secret), std::string::npos) << "the secret itself was sent";
            usernames[member] = username;
        }
        // Each member gets its own credentials, never a shared pair.
        EXPECT_NE(usernames[0], usernames[1]);
        // The log must never contain the secret, but must name the relay address it offers.
        EXPECT_EQ(lobbyProcess.output().find(secret), std::string::npos) << "the secret was logged";
        EXPECT_NE(lobbyProcess.output().find("relay 192.0.2.7:3478"), std::string::npos)
            << lobbyProcess.output();
    }
}

// A member of a full room that got a relayed address tells the room with another join: taken
// only on the address of the relay this lobby offers, and from no lobby that offers none.
TEST_F(LobbyRelay, RelayedAddressesAreTakenOnlyOnTheLobbysRelay) {
    const std::string file = write("secret", "shared-with-the-relay-9f3c\n");
    // Both passes send the same joins. The only difference is whether this lobby offers a relay.
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "a lobby with a relay" : "a lobby without one");
        std::vector<std::string> flags;
        if (offered) flags = {"--turn-address", "192.0.2.7:3478", "--turn-secret-file", file};
        LobbyProcess lobbyProcess(flags);
        const int port = lobbyProcess.port();
        const int code = createRoom(port, 2);
        ASSERT_EQ(post(port, joinRequest(code, "", ":50001")).body.value("response", ""), "OK");
        ASSERT_EQ(post(port, joinRequest(code, "", ":50002")).body.value("response", ""), "OK");
        // A member rejoins the full room carrying two relay candidates: one on the offered relay's
        // host and one on another host.
        json again = joinRequest(code, "", ":50001");
        again["candidates"] = json::array({{{"kind", "relay"}, {"remote", "192.0.2.7:49160"}},
                                           {{"kind", "relay"}, {"remote", "192.0.2.8:49161"}}});
        ASSERT_EQ(post(port, again).body.value("response", ""), "OK")
            << "a member of a full room joins again";
        // The other member's view of slot 0, the member that sent the candidates.
        const json seen = post(port, statusRequest(code, ":50002")).body["player_data"][0];
        if (offered)
            EXPECT_EQ(seen["candidates"], json::parse(R"([{"kind":"relay","remote":"192.0.2.7:49160"}])"));
        else
            EXPECT_FALSE(seen.contains("candidates")) << seen.dump();
    }
}

} // namespace
