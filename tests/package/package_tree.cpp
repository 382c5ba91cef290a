/*
 * Builds the Debian packages once per test process and unpacks them into a private temporary tree
 * that every package test reads through tree(). The first call to tree() constructs a static
 * Built, which runs the release build, runtime assembly and packaging through the project's setup
 * script, then extracts each package into root. Failures are recorded in error instead of thrown,
 * so tests must check error first.
 */
#include "package/package_tree.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace package {

// Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    // Shell-style status: the exit code, or 128 plus the signal number, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path Tree::deb(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(debs))
        if (entry.path().filename().string().rfind(name + "_", 0) == 0) return entry.path();
    return {};
}

namespace {
struct Built : Tree {
    Built() {
        // The pid keeps concurrent test processes apart; remove_all clears leftovers from an
        // earlier run with the same pid.
        work = fs::temp_directory_path() / ("skirmora_package_" + std::to_string(getpid()));
        fs::remove_all(work);
        debs = work / "debs";
        root = work / "root";
        fs::create_directories(root);
        // The Release build and the data set are what ./test.sh and ./run.sh set up already; the
        // steps only fill in what is missing.
        const std::string source = SKIRMORA_SOURCE_DIR;
        std::string output;
        const int status = run("bash -c " + quoted("source " + quoted(source + "/tools/setup.sh") +
                                                   " && skirmora_build_release && skirmora_assemble_runtime"
                                                   " && skirmora_make_packages " +
                                                   quoted(debs.string())),
                               output);
        if (status != 0) {
            error = "packaging failed (" + std::to_string(status) + "):\n" + output;
            return;
        }
        for (const char* name : {"skirmora", "skirmora-data", "skirmora-lobby"}) {
            const fs::path file = deb(name);
            if (file.empty()) {
                error = std::string("no package ") + name + " in " + debs.string();
                return;
            }
            // All packages unpack into one root, giving tests a single merged installed tree.
            if (run("dpkg-deb -x " + quoted(file.string()) + " " + quoted(root.string()), output) != 0) {
                error = "dpkg-deb -x " + file.string() + " failed:\n" + output;
                return;
            }
        }
    }
    ~Built() { fs::remove_all(work); }
};
} // namespace

const Tree& tree() {
    // Constructed on the first call only, so packaging runs once per process.
    static const Built built;
    return built;
}

} // namespace package
