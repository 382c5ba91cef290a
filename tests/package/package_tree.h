#pragma once
// The Debian packages built once per test process by the project's own packaging (the same
// steps as ./package.sh, without installing anything), and unpacked with dpkg-deb -x into a
// temporary root: nothing is installed on the system.

#include "e2e/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace package {
namespace fs = std::filesystem;

struct Tree {
    fs::path work;     // everything the tests make goes below this folder
    fs::path debs;     // the built .deb files
    fs::path root;     // all of them unpacked
    std::string error; // why there is nothing to test, empty when built
    fs::path deb(const std::string& name) const;
};

// Built and unpacked on first use; removed when the process ends.
const Tree& tree();

// Runs a shell command; its exit status, with standard output and error in `output`.
int run(const std::string& command, std::string& output);

// Quotes a path or word for the shell.
std::string quoted(const std::string& text);
} // namespace package
