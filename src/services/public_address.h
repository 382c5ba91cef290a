#pragma once
// This machine's public internet address, as a web service sees it. Peers connect to the address
// the lobby publishes, so the store asks once at start-up; a failed request leaves it empty.

#include <filesystem>
#include <string>

struct AddressRequest {
    std::string url = "https://api.ipify.org";
    // A network that swallows packets must not hang start-up.
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    // Extra trusted certificates (PEM); empty uses the system's store.
    std::string caFile;
};

// The response body exactly as received on HTTP status 200; empty on any failure.
std::string fetchPublicAddress(const AddressRequest& request);

// The service URL: the first line of `settingFile` when the file exists and that line is not
// empty, otherwise the default of AddressRequest.
std::string readAddressServiceUrl(const std::filesystem::path& settingFile);
