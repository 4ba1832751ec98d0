/*
 * Makes the ClassStarted record for a bank from its path and its bytes, hashed in memory by
 * OpenSSL.
 */
#include "resultados/bank_digest.h"

#if TRIVEL_HAS_LIBCRYPTO
#include <openssl/evp.h>

#include <array>
#endif

namespace resultados {

namespace {

std::string sha256_hex([[maybe_unused]] std::string_view bytes) {
#if TRIVEL_HAS_LIBCRYPTO
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    // A failed digest gives an empty text, as a build without libcrypto does.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xAF becomes "af".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xf];
    }
    return text;
#else
    return {};
#endif
}

}  // namespace

ClassStarted bank_played(std::string_view file_name, std::string_view bytes) {
    const auto slash = file_name.rfind('/');
    // From "a/b/x.gift" it keeps "x.gift"; a name with no slash stays whole.
    return {std::string(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1)),
            sha256_hex(bytes)};
}

}  // namespace resultados
