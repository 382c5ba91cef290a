#pragma once
// Settings files are replaced whole: the text goes to a temporary file beside the target,
// which is then renamed over it, so a crash or a full disk mid-write keeps the old file.

#include <filesystem>
#include <optional>
#include <string>

// False when nothing was written (the directory is missing or not writable).
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text);
// The whole file, or nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
