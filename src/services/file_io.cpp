/*
 * Replaces a file whole by writing a temporary sibling and renaming it over the target, and reads
 * a file whole as raw bytes.
 */
#include "services/file_io.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

bool writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop resumes where it stopped until every byte
    // is out.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The data must be on disk before the rename makes it the only copy.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so the descriptor is closed even after a failed write or
    // fsync.
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary is removed and the target keeps its old text.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}
