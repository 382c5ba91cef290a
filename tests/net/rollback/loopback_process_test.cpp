// Sessions in separate processes over real loopback sockets: each peer process plays the test
// game for a few thousand frames, and every peer must have saved the reference checksum for
// every frame all of them played.

#include "net/rollback/udp_socket.h"
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rollback_test {
namespace {
// `count` consecutive loopback UDP ports that are free right now.
int freePorts(int count) {
    std::mt19937 random(static_cast<uint32_t>(getpid()) ^ static_cast<uint32_t>(time(nullptr)));
    for (int attempt = 0; attempt < 100; attempt++) {
        const int base = std::uniform_int_distribution<int>(20000, 60000)(random);
        bool free = true;
        for (int i = 0; i < count && free; i++) {
            udp::Socket probe;
            free = probe.bind(udp::Address::any(static_cast<uint16_t>(base + i)));
        }
        if (free) return base;
    }
    return -1;
}

struct PeerRecord {
    std::vector<uint32_t> inputs;
    std::vector<int32_t> checksums;
};

PeerRecord readRecord(const std::filesystem::path& path) {
    PeerRecord record;
    std::ifstream in(path);
    size_t frame;
    uint32_t input;
    int32_t checksum;
    while (in >> frame >> input >> checksum) {
        record.inputs.push_back(input);
        record.checksums.push_back(checksum);
    }
    return record;
}

// Spectators start `spectatorDelayMs` after the players, watch peer 0 and must reach the
// reference checksum for every frame up to a few before the players' last.
void playOverLoopback(int players, int frames, int spectators = 0, int spectatorDelayMs = 0) {
    const int base = freePorts(players + spectators);
    ASSERT_GT(base, 0);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("rollback_loopback_" + std::to_string(getpid()) + "_" + std::to_string(players));
    std::filesystem::create_directories(dir);
    std::vector<pid_t> children;
    const int watchedFrames = frames - 30;
    for (int i = 0; i < players + spectators; i++) {
        if (i == players) std::this_thread::sleep_for(std::chrono::milliseconds(spectatorDelayMs));
        const std::string args[] = {ROLLBACK_LOOPBACK_PEER,
                                    std::to_string(i),
                                    std::to_string(players),
                                    std::to_string(base),
                                    std::to_string(i < players ? frames : watchedFrames),
                                    "21",
                                    (dir / ("peer" + std::to_string(i))).string(),
                                    std::to_string(spectators)};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, ROLLBACK_LOOPBACK_PEER, nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "peer process " << pid << " did not finish";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer exit status " << status;
    }
    std::vector<PeerRecord> records;
    for (int i = 0; i < players + spectators; i++)
        records.push_back(readRecord(dir / ("peer" + std::to_string(i))));
    std::filesystem::remove_all(dir);
    for (int i = 0; i < players + spectators; i++)
        ASSERT_EQ(records[i].inputs.size(), static_cast<size_t>(i < players ? frames : watchedFrames))
            << "peer " << i;

    TestGame reference(players);
    for (int f = 0; f < frames; f++) {
        for (int i = 0; i < players; i++)
            ASSERT_EQ(records[i].checksums[f], reference.checksum()) << "peer " << i << " frame " << f;
        for (int i = players; i < players + spectators && f < watchedFrames; i++)
            ASSERT_EQ(records[i].checksums[f], reference.checksum()) << "spectator " << i << " frame " << f;
        uint32_t inputs[4] = {};
        for (int i = 0; i < players; i++)
            inputs[i] = records[i].inputs[f];
        reference.step(inputs);
    }
}

TEST(RollbackLoopback, TwoProcesses) {
    playOverLoopback(2, 1200);
}

// Two spectators join some 700 frames into the match (the peers play a frame every 5 ms or so)
// and catch up before it ends.
TEST(RollbackLoopback, TwoProcessesWatchedByTwoLateSpectators) {
    playOverLoopback(2, 1800, 2, 3500);
}

TEST(RollbackLoopbackSoak, TwoAndFourProcessesForThreeThousandFrames) {
    playOverLoopback(2, 3000);
    playOverLoopback(4, 3000);
}
} // namespace
} // namespace rollback_test
