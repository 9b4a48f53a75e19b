/*
 * Derives an AES-256 key and IV from a passphrase and runs CBC encryption and decryption through
 * OpenSSL. The entry points that take settings or password bytes build a ContentKey first, then
 * share the same encrypt and decrypt paths. Those paths end in the aes256Cbc overload that writes
 * to a caller's buffer. Large inputs are cut at block boundaries and decrypted in parallel, while
 * encryption stays sequential because each block depends on the ciphertext before it. Failures
 * surface as DecryptError.
 */
#include "game/content/crypto_helper.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "game/content/content_error.h"

namespace Belvoric::Content {
namespace {

// The AES block size, which is also the CBC IV size and the most that PKCS#7 padding can add.
constexpr std::size_t kBlock = 16;

// Lets unique_ptr free the context on every exit, including when fail() throws.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// OpenSSL's error queue is per thread; leave it empty for the next caller.
[[noreturn]] void fail(const std::string& what) {
    ERR_clear_error();
    throw DecryptError(what);
}

// Sizes go to OpenSSL as int; split larger buffers.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

ContentKey ContentKey::fromPasswordBytes(ByteView passwordBytes, const KeyDerivation& kdf) {
    // One PBKDF2 output covers both values: bytes 0 to 31 become the key and 32 to 47 the IV.
    std::array<std::uint8_t, 48> material{};
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(passwordBytes.data()), static_cast<int>(passwordBytes.size()),
                          kdf.salt.data(), static_cast<int>(kdf.salt.size()), static_cast<int>(kdf.iterations),
                          EVP_sha1(), static_cast<int>(material.size()), material.data()) != 1)
        fail("key derivation failed");
    ContentKey k;
    std::copy(material.begin(), material.begin() + 32, k.key_.begin());
    std::copy(material.begin() + 32, material.end(), k.iv_.begin());
    // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimised away.
    OPENSSL_cleanse(material.data(), material.size());
    return k;
}

ContentKey ContentKey::fromSettings(const ContentSettings& settings) {
    auto password = CryptoHelper::passwordBytes(settings.passphrase);
    ContentKey k = fromPasswordBytes(password, settings.kdf);
    OPENSSL_cleanse(password.data(), password.size());
    return k;
}

// Declaring the copy operations and destructor suppresses the implicit moves, so std::move also
// copies and each object wipes its own bytes.
ContentKey::ContentKey(const ContentKey& other) : key_(other.key_), iv_(other.iv_) {}

ContentKey& ContentKey::operator=(const ContentKey& other) {
    key_ = other.key_;
    iv_ = other.iv_;
    return *this;
}

ContentKey::~ContentKey() {
    OPENSSL_cleanse(key_.data(), key_.size());
    OPENSSL_cleanse(iv_.data(), iv_.size());
}

std::array<std::uint8_t, 32> CryptoHelper::passwordBytes(std::string_view passphrase) {
    std::array<std::uint8_t, 32> digest{};
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), passphrase.data(), passphrase.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != digest.size())
        fail("SHA-256 failed");
    return digest;
}

Bytes CryptoHelper::pbkdf2HmacSha1(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length) {
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha1(),
                          static_cast<int>(length), out.data()) != 1)
        fail("key derivation failed");
    return out;
}

Bytes CryptoHelper::aes256Cbc(bool encrypt, ByteView key, ByteView iv, ByteView data, Padding padding) {
    if (!encrypt && data.empty()) return {};
    // Room for the padding: 32 bytes encrypt to 48 with PKCS#7, as a full block is added even to
    // aligned data. The resize below trims what was not used.
    Bytes out(data.size() + kBlock);
    out.resize(aes256Cbc(encrypt, key, iv, data, padding, out.data()));
    return out;
}

std::size_t CryptoHelper::aes256Cbc(bool encrypt, ByteView key, ByteView iv, ByteView data, Padding padding,
                                    std::uint8_t* out) {
    // OpenSSL gets bare pointers and reads the sizes the cipher implies, so wrong lengths must be
    // stopped here.
    if (key.size() != 32 || iv.size() != kBlock) fail("AES-256-CBC needs a 32-byte key and a 16-byte IV");
    // Only decryption returns early; encrypting empty data with PKCS#7 still yields one block of
    // padding.
    if (!encrypt && data.empty()) return 0;
    if (!encrypt && data.size() % kBlock != 0)
        fail("content of " + std::to_string(data.size()) + " bytes is not a whole number of 16-byte blocks");
    if (encrypt && padding == Padding::None && data.size() % kBlock != 0)
        fail("unpadded data must be a whole number of 16-byte blocks");

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        fail("cipher set-up failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding == Padding::Pkcs7 ? 1 : 0);

    // Decrypting never writes ahead of what it has read, so out may be the input itself.
    std::size_t written = 0;
    for (std::size_t off = 0; off < data.size(); off += kMaxChunk) {
        const std::size_t n = std::min(kMaxChunk, data.size() - off);
        int len = 0;
        if (EVP_CipherUpdate(ctx.get(), out + written, &len, data.data() + off, static_cast<int>(n)) != 1)
            fail("cipher failed");
        written += static_cast<std::size_t>(len);
    }
    int len = 0;
    // With PKCS#7, decryption holds back the last block until this call, which checks and strips
    // its padding. By then earlier blocks are already in out, hence the wipe on failure.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &len) != 1) {
        if (!encrypt) {
            OPENSSL_cleanse(out, data.size());
            fail("content does not decrypt: bad padding (wrong passphrase or salt, or a damaged file)");
        }
        fail("cipher failed");
    }
    return written + static_cast<std::size_t>(len);
}

namespace {

// Inputs from this size are decrypted in parts on a few threads.
constexpr std::size_t kPartedDecrypt = std::size_t{1} << 20;
constexpr std::size_t kMaxThreads = 8;

}  // namespace

std::size_t CryptoHelper::decrypt(ByteView bytes, const ContentKey& key, std::uint8_t* out) {
    // A size that is not a whole number of blocks takes the single path, where aes256Cbc rejects
    // it. hardware_concurrency() may return 0, so it is raised to 1.
    const std::size_t threads =
        bytes.size() < kPartedDecrypt || bytes.size() % kBlock != 0
            ? 1
            : std::min<std::size_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1) return aes256Cbc(false, key.key(), key.iv(), bytes, Padding::Pkcs7, out);
    // A CBC block decrypts from its own ciphertext and the block before it, so parts decrypt on
    // their own, each from the ciphertext block before it as its IV. Those are copied first, as
    // `out` may be the input. Only the last part holds the padding.
    const std::size_t blocks = bytes.size() / kBlock;
    std::vector<std::size_t> from(threads + 1);
    std::vector<std::array<std::uint8_t, kBlock>> ivs(threads);
    // Dividing before multiplying by kBlock keeps each cut on a block boundary. With 65537 blocks
    // and 8 threads, part 7 starts at block 57344, byte 917504, and holds 8193 blocks.
    for (std::size_t i = 0; i <= threads; ++i) from[i] = blocks * i / threads * kBlock;
    for (std::size_t i = 0; i < threads; ++i) {
        if (i == 0) ivs[i] = key.iv();
        else std::copy_n(bytes.data() + from[i] - kBlock, kBlock, ivs[i].begin());
    }
    std::vector<std::size_t> written(threads, 0);
    std::vector<std::exception_ptr> errors(threads);
    // Each part writes only its own slots and its own range of out, so no lock is needed.
    // Exceptions are stored because one escaping a thread would end the program.
    auto part = [&](std::size_t i) {
        try {
            written[i] = aes256Cbc(false, key.key(), ivs[i], bytes.subspan(from[i], from[i + 1] - from[i]),
                                   i + 1 == threads ? Padding::Pkcs7 : Padding::None, out + from[i]);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    // Reserving before any thread starts means emplace_back need not reallocate while threads are
    // running.
    pool.reserve(threads - 1);
    try {
        for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(part, i);
    } catch (const std::system_error&) {
        // No more threads: the parts left are decrypted here.
    }
    part(0);
    // Started threads hold parts 1 to pool.size(). If 3 of 7 started, parts 4 to 7 run here.
    for (std::size_t i = 1 + pool.size(); i < threads; ++i) part(i);  // those no thread took
    // Joining must come before errors and written are read, and before the locals that the threads
    // use by reference go away.
    for (auto& t : pool) t.join();
    for (const auto& e : errors) {
        if (e) {
            // Wipes the whole buffer, since other parts may have succeeded and left plaintext
            // there.
            OPENSSL_cleanse(out, bytes.size());
            std::rethrow_exception(e);
        }
    }
    // Parts before the last are unpadded and fill their ranges. In the example above, 5 bytes of
    // padding give 917504 + 131083 = 1048587.
    return from[threads - 1] + written[threads - 1];
}

Bytes CryptoHelper::decrypt(ByteView bytes, const ContentKey& key) {
    if (bytes.empty()) return {};
    Bytes out(bytes.size());
    out.resize(decrypt(bytes, key, out.data()));
    return out;
}

void CryptoHelper::decryptInPlace(Bytes& bytes, const ContentKey& key) {
    // The resize only shrinks, and is skipped when decrypt throws, so bytes then keeps its size.
    bytes.resize(decrypt(bytes, key, bytes.data()));
}

Bytes CryptoHelper::encrypt(ByteView bytes, const ContentKey& key) {
    return aes256Cbc(true, key.key(), key.iv(), bytes, Padding::Pkcs7);
}

Bytes CryptoHelper::DeCryptContentFile(ByteView bytesToBeDecrypted, const ContentSettings& settings) {
    // The key is derived anew on each call and wiped once the full expression ends.
    return decrypt(bytesToBeDecrypted, ContentKey::fromSettings(settings));
}

Bytes CryptoHelper::AES_Decrypt(ByteView bytesToBeDecrypted, ByteView passwordBytes, const KeyDerivation& kdf) {
    // Skips the SHA-256 step: passwordBytes goes to PBKDF2 as it is.
    return decrypt(bytesToBeDecrypted, ContentKey::fromPasswordBytes(passwordBytes, kdf));
}

Bytes CryptoHelper::EnCryptContentFile(ByteView plainBytes, const ContentSettings& settings) {
    return encrypt(plainBytes, ContentKey::fromSettings(settings));
}

Bytes CryptoHelper::AES_Encrypt(ByteView plainBytes, ByteView passwordBytes, const KeyDerivation& kdf) {
    return encrypt(plainBytes, ContentKey::fromPasswordBytes(passwordBytes, kdf));
}

}  // namespace Belvoric::Content
