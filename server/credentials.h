#pragma once
// Secrets handed to the service by systemd's LoadCredential=: one file per secret in the folder
// named by $CREDENTIALS_DIRECTORY, readable by the service alone, so that a secret appears
// neither on the command line nor in the environment of every child process.

#include <filesystem>
#include <optional>
#include <string>

namespace lobby {

// The secret `name` from `folder` (the service's $CREDENTIALS_DIRECTORY; null or empty when
// there is none), one trailing line break cut. Nothing when there is no such file or it is not
// a small regular file.
std::optional<std::string> readCredential(const char* folder, const std::string& name);

} // namespace lobby
