#pragma once
// Reading and writing the game's own files. Files in save/ and data/ may come from anyone (a
// hand edit, a download, a planted link), so reading takes only a regular file below a size
// limit chosen for its kind, and never blocks on a pipe or device. Writing replaces a file whole:
// the text goes to a fresh temporary file beside the target, which is then renamed over it, so a
// crash or a full disk mid-write keeps the old file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Size limits by kind of file: generous for real content, far below what could stall start-up.
namespace FileLimit {
// Settings: video, bindings, the server list, the address service.
inline constexpr std::size_t Settings = 64 * 1024;
// A move's animation file.
inline constexpr std::size_t Move = 1024 * 1024;
} // namespace FileLimit

// What a read came to: the content, or why there is none.
struct FileRead {
    enum Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Missing;
    std::string text;

    explicit operator bool() const { return status == Ok; }
    // A short reason for a log line, such as "larger than 65536 bytes".
    std::string reason() const;
    std::size_t limit = 0;
};

// Reads a regular file of at most `limit` bytes. Pipes, devices and directories are refused
// without being read (and without blocking).
FileRead readFile(const std::filesystem::path& path, std::size_t limit);

// The whole file, or nothing when readFile refuses it.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::size_t limit = FileLimit::Settings);

// False when nothing was written (the directory is missing or not writable).
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text);

// Makes a write beyond the process's file-size limit (ulimit -f) fail like a full disk instead of
// ending the process, which is what SIGXFSZ does by default: the game keeps running and the old
// file stays. Called once at start.
void keepRunningPastFileSizeLimit();

// One line on standard error: "<path>: <why>".
void reportFileProblem(const std::filesystem::path& path, const std::string& why);
