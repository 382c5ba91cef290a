#include "services/public_address.h"

#include "platform/file_io.h"

#include <curl/curl.h>

#include <memory>

namespace {
// Collects the body, refusing it once it is longer than any address.
size_t appendChunk(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    if (body->size() + bytes > MaxAddressAnswer) return 0; // ends the transfer with an error
    body->append(data, bytes);
    return bytes;
}

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
} // namespace

std::string parseIpv4Address(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    int parts = 0;
    size_t i = 0;
    while (i < text.size() || parts == 0) {
        if (parts > 0) {
            if (text[i] != '.') return {};
            i++;
        }
        const size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            value = value * 10 + (text[i++] - '0');
        const size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return {};
        if (++parts > 4) return {};
    }
    if (parts != 4) return {};
    return std::string(text);
}

std::string fetchPublicAddress(const AddressRequest& request) {
    std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
    if (!handle) return {};
    CURL* curl = handle.get();
    // The URL comes from a settings file: never let it reach file:// or other schemes. A library
    // that does not know the option would allow them all, so then nothing is sent.
    if (curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) return {};
    std::string body;
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (ok && !request.caFile.empty())
        ok = curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK;
    if (!ok) return {};
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // A declared length beyond an address is refused before the body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, static_cast<long>(MaxAddressAnswer));
    // Time-outs must not rely on signals: we are not the only code in the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    if (curl_easy_perform(curl) != CURLE_OK) return {};
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An error page is not an address.
    if (status != 200) return {};
    return parseIpv4Address(body);
}

std::string readAddressServiceUrl(const std::filesystem::path& settingFile) {
    const FileRead read = readFile(settingFile, FileLimit::Settings);
    if (read.status == FileRead::Missing) return AddressRequest{}.url;
    if (!read) {
        reportFileProblem(settingFile, read.reason() + "; no public-address look-up");
        return {};
    }
    std::string line = read.text.substr(0, read.text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
