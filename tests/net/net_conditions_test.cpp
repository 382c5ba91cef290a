/*
 * Tests NetConditions in two ways. It reads the delay, jitter and loss setting from a JSON file,
 * and it wraps a GGPO session's transport so that outgoing datagrams wait out their delay on the
 * transport's clock, or are dropped at full loss. The second test runs a real session over
 * FakeNetwork, whose clock the test moves by hand and whose send only counts, so no datagram
 * leaves the process.
 */
#include "net/net_conditions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// load returns a value only for a JSON object with integer fields that asks for some change.
// Out-of-range numbers are clamped (loss 250 to 100, delay -3 to 0, delay 99999 to 2000), a
// fraction or a string rejects the whole file, and all zeros counts as no setting.
TEST(NetConditionsTest, TheSettingIsReadOnlyFromAUsableFile) {
    // The process id keeps this folder apart from other runs at the same time.
    const fs::path dir = fs::temp_directory_path() / ("skirmora_netconditions_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* text;
        bool present;
        int delay, jitter, loss;
    };
    const Case cases[] = {
        {R"({"delay":40,"jitter":10,"loss":5})", true, 40, 10, 5},
        {R"({"loss":250,"delay":-3})", true, 0, 0, 100},
        {R"({"delay":99999})", true, 2000, 0, 0},
        {R"({"delay":40.5,"loss":"5"})", false, 0, 0, 0},
        {R"({"delay":0})", false, 0, 0, 0},
        {"not json", false, 0, 0, 0},
        {"[40,10,5]", false, 0, 0, 0},
    };
    const fs::path file = dir / "netConditions.json";
    for (const Case& c : cases) {
        // Each case overwrites the same file; the temporary ofstream closes it before load reads
        // it.
        std::ofstream(file) << c.text;
        const std::optional<NetConditions> read = NetConditions::load(file);
        ASSERT_EQ(read.has_value(), c.present) << c.text;
        if (!read) continue;
        EXPECT_EQ(read->delay, c.delay) << c.text;
        EXPECT_EQ(read->jitter, c.jitter) << c.text;
        EXPECT_EQ(read->loss, c.loss) << c.text;
    }
    EXPECT_FALSE(NetConditions::load(dir / "absent.json").has_value());
    EXPECT_FALSE(NetConditions::load(dir).has_value()) << "a folder is no setting";
    fs::remove_all(dir);
}

// The session's own network on a clock of the test's: what the wrapper holds back reaches it only
// when it is due, and a lossy wrapper drops everything at 100 %.
struct FakeNetwork {
    // The clock the wrapper reads through the transport; the test moves it in steps of 10.
    unsigned int now = 0;
    int sent = 0;
    bool closed = false;

    // Send only counts and reports the full length as sent, receive never has data, and close
    // marks the transport closed.
    GGPOTransport transport() {
        return GGPOTransport{this,
                             [](void* self, const void*, int length, unsigned int, unsigned short) {
                                 static_cast<FakeNetwork*>(self)->sent++;
                                 return length;
                             },
                             [](void*, void*, int, unsigned int*, unsigned short*) { return 0; },
                             [](void* self) { return static_cast<FakeNetwork*>(self)->now; },
                             [](void* self) { static_cast<FakeNetwork*>(self)->closed = true; }};
    }
};

bool noop(const char*) {
    return true;
}
// Hands GGPO a one-byte state allocated with new[], which release frees with delete[].
bool save(unsigned char** buffer, int* length, int* checksum, int) {
    *buffer = new unsigned char[1]{};
    *length = 1;
    *checksum = 0;
    return true;
}
bool load(unsigned char*, int) {
    return true;
}
void release(void* buffer) {
    delete[] static_cast<unsigned char*>(buffer);
}
bool advance(int) {
    return true;
}
bool event(GGPOEvent*) {
    return true;
}

TEST(NetConditionsTest, OutgoingDatagramsWaitTheirDelayOrAreDropped) {
    for (const NetConditions& conditions : {NetConditions{50, 0, 0}, NetConditions{0, 0, 100}}) {
        FakeNetwork network;
        GGPOSessionCallbacks callbacks{noop, save, load, nullptr, release, advance, event};
        GGPOSession* session = nullptr;
        const GGPOTransport transport = network.transport();
        ASSERT_EQ(ggpo_start_session_with_transport(&session, &callbacks, "test", 2, 4, &transport), GGPO_OK);
        // Installed after the session starts and before players are added, so every datagram the
        // session then sends passes through the wrapper.
        ASSERT_TRUE(conditions.install(session));
        GGPOPlayer local{sizeof(GGPOPlayer), GGPO_PLAYERTYPE_LOCAL, 1, {}};
        GGPOPlayer remote{sizeof(GGPOPlayer), GGPO_PLAYERTYPE_REMOTE, 2, {}};
        std::snprintf(remote.u.remote.ip_address, sizeof remote.u.remote.ip_address, "127.0.0.1");
        remote.u.remote.port = 9;
        GGPOPlayerHandle handles[2];
        ASSERT_EQ(ggpo_add_player(session, &local, &handles[0]), GGPO_OK);
        ASSERT_EQ(ggpo_add_player(session, &remote, &handles[1]), GGPO_OK);
        for (int i = 0; i < 5; i++)
            ggpo_idle(session, 0);
        // With the clock still at 0, no held datagram has reached its delay.
        EXPECT_EQ(network.sent, 0) << "nothing is due yet";
        // Twenty steps of 10 move the clock to 200, past the delay of 50.
        for (int step = 0; step < 20; step++) {
            network.now += 10;
            ggpo_idle(session, 0);
        }
        if (conditions.loss == 100)
            EXPECT_EQ(network.sent, 0);
        else
            EXPECT_GT(network.sent, 0);
        ggpo_close_session(session);
        EXPECT_TRUE(network.closed) << "closing the wrapper closes the transport it wraps";
    }
}
} // namespace
