#pragma once
// This machine's public internet address, as a web service sees it. Peers connect to the address
// the lobby publishes, so the store asks once at start-up; a failed request leaves it empty. The
// answer comes from outside, so only a short dotted IPv4 address is taken from it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

struct AddressRequest {
    std::string url = "https://api.ipify.org";
    // A network that swallows packets must not hang start-up.
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    // Extra trusted certificates (PEM); empty uses the system's store.
    std::string caFile;
};

// Bodies longer than this are not an address; the transfer stops there.
inline constexpr std::size_t MaxAddressAnswer = 64;

// The dotted IPv4 address the service answered on HTTP status 200, without surrounding white
// space; empty on any failure, on a longer answer and on anything else than such an address.
std::string fetchPublicAddress(const AddressRequest& request);

// `text` without surrounding white space when that is a dotted IPv4 address (four decimal
// numbers 0 to 255, without leading zeros); otherwise empty.
std::string parseIpv4Address(std::string_view text);

// The service URL: the first line of `settingFile`. A missing file gives the default of
// AddressRequest; an empty first line, or a file that cannot be taken, gives "" (no request).
std::string readAddressServiceUrl(const std::filesystem::path& settingFile);
