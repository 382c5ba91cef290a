#include "server/credentials.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace lobby {
namespace {
// A password, not a file to read whole whatever its size.
constexpr std::uintmax_t MaxCredentialBytes = 4096;
} // namespace

std::optional<std::string> readCredential(const char* folder, const std::string& name) {
    if (folder == nullptr || *folder == '\0' || name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > MaxCredentialBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // `echo secret > file` leaves a line break that is no part of the password.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

} // namespace lobby
