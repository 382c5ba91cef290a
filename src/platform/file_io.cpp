#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    // Closes now, reporting the result (a failed close can mean lost data).
    bool close() {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The rename is only durable once the directory entry itself is on disk.
void syncDirectory(const std::filesystem::path& directory) {
    const Descriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}
} // namespace

std::string FileRead::reason() const {
    switch (status) {
    case Ok:
        return "read";
    case Missing:
        return "missing";
    case NotRegular:
        return "not a regular file";
    case TooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    case Unreadable:
        break;
    }
    return "cannot be read";
}

FileRead readFile(const std::filesystem::path& path, std::size_t limit) {
    FileRead result;
    result.limit = limit;
    // Non-blocking, so that opening a named pipe returns at once instead of waiting for a writer.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.status = FileRead::Unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = FileRead::NotRegular;
        return result;
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        result.status = FileRead::TooLarge;
        return result;
    }
    // The file may grow while it is read: read one byte past the limit to notice.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() > limit) break;
            text.resize(std::min(limit + 1, text.size() * 2 + 64));
        }
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.status = FileRead::Unreadable;
            return result;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit) {
        result.status = FileRead::TooLarge;
        return result;
    }
    text.resize(used);
    result.status = FileRead::Ok;
    result.text = std::move(text);
    return result;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t limit) {
    FileRead read = readFile(path, limit);
    if (!read) return std::nullopt;
    return std::move(read.text);
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
    // A fresh name that did not exist: mkstemp creates it exclusively, so a file or link
    // planted beside the target is never written through.
    const std::filesystem::path directory = path.parent_path();
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) return false;
    bool ok = ::fchmod(fd.get(), 0644) == 0 && writeAll(fd.get(), text);
    // The data must be on disk before the rename makes it the only copy.
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

void keepRunningPastFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void reportFileProblem(const std::filesystem::path& path, const std::string& why) {
    std::cerr << path.string() << ": " << why << "\n";
}
