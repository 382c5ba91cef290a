/*
 * Runs the lobby server as a child process for one test and talks to it over HTTP. The constructor
 * makes a private temporary directory, forks and execs the binary with its output sent to a log
 * file there, then polls for the port file the server writes. output() reads that log, running()
 * checks on the child without blocking, and stop() sends SIGTERM and falls back to SIGKILL. The
 * post helpers open a fresh client per call and turn the reply into an Answer whose status is 0
 * when nothing came back. The request builders produce the JSON the tests send.
 */
#include "server/lobby_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// Declared so the child can pass the test's own environment to execve.
extern char** environ;

using nlohmann::json;

namespace {
// The name joins the process id and a random number, so parallel test binaries, or several lobbies
// in one test, never share a port or log file. create_directories throws if the directory cannot
// be made.
std::filesystem::path freshDirectory() {
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() /
                      ("skirmora-lobby-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}
} // namespace

LobbyProcess::LobbyProcess(std::vector<std::string> flags) : directory(freshDirectory()) {
    const std::string portFile = (directory / "port").string();
    const std::string logFile = (directory / "log").string();
    // Tests send many requests from one address, and play every player of a room from it like a
    // LAN party: no rate limit and four slots per address unless a test sets otherwise.
    std::vector<std::string> arguments = {
        SKIRMORA_LOBBY_BINARY, "--port", "0", "--port-file", portFile, "--rate", "0",
        "--slots-per-address", "4"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    // argv points into the strings of arguments, which must stay alive until execve.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Forked by hand rather than spawned so that the server dies with a test that aborts midway
    // instead of lingering on its port.
    const pid_t parent = getpid();
    // Opened before fork so the child inherits the descriptor; the parent closes its own copy
    // straight after.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid = fork();
    if (pid == 0) {
        // The child is killed when the test process dies. If the parent is already gone before
        // prctl runs, that signal never comes, which is why the parent id is checked next.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        // Both stdout and stderr go to the log file that output() reads.
        dup2(log, 1);
        dup2(log, 2);
        execve(argv[0], argv.data(), environ);
        // Only reached when execve fails.
        _exit(127);
    }
    ::close(log);
    // If fork failed there is no child, and boundPort stays -1.
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return;
    }
    // The server writes its port file once it listens.
    for (int waited = 0; waited < 200; waited++) {
        // Waits up to 200 × 50 ms = 10 s. Reading fails while the file is missing or still empty,
        // and a child that has already exited ends the wait at once so its log can be shown.
        std::ifstream file(portFile);
        if (file >> boundPort) return;
        if (!running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the lobby did not start; it printed:\n" << output();
}

LobbyProcess::~LobbyProcess() {
    stop();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(directory, ignored);
}

// Rereads the whole log on each call, so repeated calls see newer lines.
std::string LobbyProcess::output() const {
    std::ifstream file(directory / "log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool LobbyProcess::running() {
    if (pid <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Any other result reaps it or
    // fails, and the exit status is discarded. pid is then set to -1, so no later call waits on a
    // process id that may have been reused.
    if (waitpid(pid, &status, WNOHANG) == 0) return true;
    pid = -1;
    return false;
}

// Allows 5 s (100 × 50 ms) after SIGTERM. The result is true only for a normal exit with status 0,
// so death by a signal counts as false.
bool LobbyProcess::stop() {
    if (pid <= 0) return false;
    kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 100; waited++) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the lobby did not stop on SIGTERM";
    kill(pid, SIGKILL);
    // The blocking wait reaps the killed child so it does not stay a zombie.
    waitpid(pid, &status, 0);
    pid = -1;
    return false;
}

// A fresh client for each call, so no connection is shared between posts; it uses 5 s connect and
// 10 s read time-outs. On failure the Answer keeps status 0 and a null body.
Answer postRaw(int port, const std::string& body, const std::string& forwardedFor) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_tcp_nodelay(true);
    client.set_read_timeout(std::chrono::seconds(10));
    httplib::Headers headers;
    if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
    auto result = client.Post("/", headers, body, "application/x-www-form-urlencoded");
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    // Parsing without exceptions turns a non-JSON body into a discarded value, which response() in
    // the tests shows as "<not json>".
    answer.body = json::parse(result->body, nullptr, false);
    // Empty when the header is absent.
    answer.retryAfter = result->get_header_value("Retry-After");
    return answer;
}

// The same as postRaw, apart from the JSON content type and no TCP_NODELAY.
Answer postJson(int port, const std::string& body, const std::string& forwardedFor) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    httplib::Headers headers;
    if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
    auto result = client.Post("/", headers, body, "application/json");
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.body = json::parse(result->body, nullptr, false);
    answer.retryAfter = result->get_header_value("Retry-After");
    return answer;
}

Answer post(int port, const json& request, const std::string& forwardedFor) {
    return postRaw(port, "data=" + request.dump(), forwardedFor);
}

json createRequest(int playerMax, const std::string& password) {
    return {{"reason", "create-room"}, {"player_max", playerMax}, {"password", password}};
}

// config is a string holding the fighter's JSON, so it is serialised a second time inside the
// request. A slot of -1 is the default.
json joinRequest(int code, const std::string& password, const std::string& remote, const std::string& config,
                 int slot) {
    return {{"reason", "join-room"}, {"code", code},     {"password", password},
            {"slot", slot},          {"remote", remote}, {"config", config}};
}

json leaveRequest(int code, const std::string& remote) {
    return {{"reason", "leave-room"}, {"code", code}, {"remote", remote}};
}

json statusRequest(int code, const std::string& remote) {
    return {{"reason", "status-room"}, {"code", code}, {"remote", remote}};
}

// Carries a remote with an empty address part and port 50000.
json listRequest() {
    return {{"reason", "list-room"}, {"remote", ":50000"}};
}

// Returns -1 when creation fails, so callers can ASSERT_GT(code, 0). get<int> throws if the code
// is not a number.
int createRoom(int port, int playerMax, const std::string& password) {
    const Answer answer = post(port, createRequest(playerMax, password));
    EXPECT_EQ(answer.status, 200) << answer.body;
    if (answer.status != 200 || !answer.body.contains("code")) return -1;
    return answer.body["code"].get<int>();
}
