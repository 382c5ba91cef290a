/*
 * Runs a private coturn server as a child process for one test and provides its credentials, its
 * log and its shutdown. The constructor makes a temporary folder and a random secret, then tries
 * up to five free ports. For each port, launch writes the config file, forks and execs the server,
 * and polls it with answers until a STUN binding request returns a mapped address. stop sends
 * SIGTERM and escalates to SIGKILL before reaping the child; the destructor calls it before
 * deleting the folder. credentials builds an expiring username and derives its password from the
 * same secret the config file holds.
 */
#include "support/turn_process.h"
#include "net/rollback/udp_socket.h"
#include "support/free_port.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {
// PATH entries are tried in order and empty ones are skipped. If the fallback path does not exist
// either, execv fails, the child exits with 127, and launch returns false.
std::string turnServerBinary() {
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string directory;
    while (std::getline(path, directory, ':'))
        if (!directory.empty() && access((directory + "/turnserver").c_str(), X_OK) == 0)
            return directory + "/turnserver";
    return "/usr/bin/turnserver";
}

// Each byte becomes two lowercase hex digits, so randomHex(24) gives 48 characters. `two` holds
// both digits plus the terminator snprintf writes.
std::string randomHex(int bytes) {
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    RAND_bytes(raw.data(), bytes);
    std::string hex;
    char two[3];
    for (uint8_t b : raw) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}
} // namespace

std::string sharedSecretPassword(const std::string& secret, const std::string& username) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(username.data()), username.size(), mac, &length);
    // Base64 turns every 3 bytes into 4 characters, and EVP_EncodeBlock also writes a terminator.
    // A 20-byte SHA-1 needs 4*7+1 = 29 bytes, and the resize keeps the 28 written.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(length));
    out.resize(static_cast<size_t>(written));
    return out;
}

TurnProcess::TurnProcess(const Options& options) {
    // mkdtemp replaces the X's in place. If it fails, folder_ stays empty, no server is started
    // and running() stays false.
    char folder[] = "/tmp/skirmora-turn-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    secret_ = randomHex(24);
    // Another program may take the port between our pick and the server's bind: pick again.
    for (int attempt = 0; attempt < 5; attempt++) {
        port_ = static_cast<uint16_t>(freePort(true));
        if (launch(options)) return;
    }
    std::fprintf(stderr, "turnserver did not start:\n%s\n", log().c_str());
}

TurnProcess::~TurnProcess() {
    stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool TurnProcess::launch(const Options& options) {
    // Relayed addresses come from a range of its own near the listening port.
    const int relayLow = port_ > 65000 ? 40000 : port_ + 1;
    std::ofstream config(folder_ + "/turnserver.conf");
    config << "listening-ip=127.0.0.1\n"
           << "relay-ip=127.0.0.1\n"
           << "listening-port=" << port_ << "\n"
           << "min-port=" << relayLow << "\nmax-port=" << relayLow + 60 << "\n"
           << "use-auth-secret\nstatic-auth-secret=" << secret_ << "\nrealm=" << realm_ << "\n"
           << "no-tls\nno-dtls\nno-tcp\nno-tcp-relay\nno-cli\nno-rfc5780\n"
           << "allow-loopback-peers\nno-multicast-peers\n"
           << "userdb=" << folder_ << "/turndb\n"
           << "pidfile=" << folder_ << "/turnserver.pid\n"
           << "log-file=" << folder_ << "/turn.log\nsimple-log\nno-stdout-log\nverbose\n";
    // Only a positive value is written; otherwise the server keeps its own default.
    if (options.staleNonceSeconds > 0) config << "stale-nonce=" << options.staleNonceSeconds << "\n";
    config.close();

    std::vector<std::string> arguments = {turnServerBinary(), "-c", folder_ + "/turnserver.conf"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string output = folder_ + "/stdout.log";
    // The parent's id is taken before fork so the child can tell whether it was orphaned.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Dies with a test that aborts midway instead of lingering on its port.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal will never arrive, so the
        // child quits instead.
        if (getppid() != parent) _exit(1);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both stdout and stderr go to stdout.log, which log() reads back.
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the test process's exit handlers in the
        // forked copy.
        _exit(127);
    }
    if (pid_ < 0) return false;
    // answers waits up to 100 ms per round. A child that has already exited ends the loop early,
    // and it is already reaped, hence pid_ = -1.
    for (int waited = 0; waited < 100; waited++) { // generous: the machine may be busy
        if (answers()) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
    }
    // A server that never answered is killed so that the next attempt starts cleanly.
    stop();
    return false;
}

// A binding request answered with the asking socket's own address.
bool TurnProcess::answers() const {
    udp::Socket socket;
    if (!socket.bind(udp::Address(0x7F000001, 0))) return false;
    const auto transaction = stun::Transaction::random();
    const auto request = stun::bindingRequest(transaction);
    socket.sendTo(request.data(), request.size(), udp::Address(0x7F000001, port_));
    if (!socket.waitReadable(100)) return false;
    uint8_t buffer[1500];
    udp::Address from;
    const int length = socket.receiveFrom(buffer, sizeof buffer, &from);
    return length > 0 && stun::mappedAddress(buffer, static_cast<size_t>(length), transaction).has_value();
}

void TurnProcess::stop() {
    // Returning when there is no live child makes stop safe to repeat, as when a test stops the
    // server and the destructor stops it again.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 120 rounds of 25 ms give SIGTERM about three seconds.
    for (int waited = 0; waited < 120; waited++) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // coturn takes a few seconds to wind down its relay threads; nothing of it is needed.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

turn::Credentials TurnProcess::credentials(const std::string& name, long validSeconds) const {
    // The username is the expiry time (now plus validSeconds, in Unix seconds) followed by ":" and
    // the name.
    const std::string username =
        std::to_string(static_cast<long>(std::time(nullptr)) + validSeconds) + ":" + name;
    return {address(), username, sharedSecretPassword(secret_, username)};
}

std::string TurnProcess::log() const {
    std::string text;
    // A file that is missing opens as a failed stream and adds nothing.
    for (const char* name : {"/stdout.log", "/turn.log"}) {
        std::ifstream in(folder_ + name);
        std::stringstream buffer;
        buffer << in.rdbuf();
        text += buffer.str();
    }
    return text;
}
