#pragma once
// Content file encryption: SHA-256 of the passphrase is the PBKDF2-HMAC-SHA1 password;
// the derived stream gives the AES-256 key (32 bytes) then the CBC IV (16 bytes).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/content/content_settings.h"

namespace Belvoric::Content {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Derived key and IV. Wiped when destroyed; derive once and reuse for many files.
class ContentKey {
public:
    static ContentKey fromSettings(const ContentSettings& settings);
    static ContentKey fromPasswordBytes(ByteView passwordBytes, const KeyDerivation& kdf);
    ContentKey(const ContentKey& other);
    ContentKey& operator=(const ContentKey& other);
    ~ContentKey();

    const std::array<std::uint8_t, 32>& key() const { return key_; }
    const std::array<std::uint8_t, 16>& iv() const { return iv_; }

private:
    ContentKey() = default;
    std::array<std::uint8_t, 32> key_{};
    std::array<std::uint8_t, 16> iv_{};
};

enum class Padding { Pkcs7, None };

class CryptoHelper {
public:
    // Decrypts a whole content file with the configured passphrase. Empty input gives empty output.
    static Bytes DeCryptContentFile(ByteView bytesToBeDecrypted, const ContentSettings& settings);
    // Decrypts with the PBKDF2 password given as bytes (the SHA-256 of the passphrase).
    static Bytes AES_Decrypt(ByteView bytesToBeDecrypted, ByteView passwordBytes, const KeyDerivation& kdf);

    // The counterpart used to make content files.
    static Bytes EnCryptContentFile(ByteView plainBytes, const ContentSettings& settings);
    static Bytes AES_Encrypt(ByteView plainBytes, ByteView passwordBytes, const KeyDerivation& kdf);

    static Bytes decrypt(ByteView bytes, const ContentKey& key);
    // The same in the caller's buffer, which ends up holding the plaintext (wiped on a failure):
    // no second copy of a large file.
    static void decryptInPlace(Bytes& bytes, const ContentKey& key);
    // The same into `out` (bytes.size() bytes; it may be bytes.data() itself), on a few threads
    // for a large input; returns the plaintext's length.
    static std::size_t decrypt(ByteView bytes, const ContentKey& key, std::uint8_t* out);
    static Bytes encrypt(ByteView bytes, const ContentKey& key);

    // SHA-256 of the passphrase's UTF-8 bytes.
    static std::array<std::uint8_t, 32> passwordBytes(std::string_view passphrase);

    // Building blocks, exposed for known-answer tests.
    static Bytes pbkdf2HmacSha1(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length);
    static Bytes aes256Cbc(bool encrypt, ByteView key, ByteView iv, ByteView data, Padding padding);
    // Writes to `out` (data.size() + 16 bytes, or data.size() when decrypting; `out` may be
    // data.data() itself) and returns the length written.
    static std::size_t aes256Cbc(bool encrypt, ByteView key, ByteView iv, ByteView data, Padding padding,
                                 std::uint8_t* out);
};

}  // namespace Belvoric::Content
