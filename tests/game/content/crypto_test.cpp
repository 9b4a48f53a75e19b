/*
 * Checks key derivation, AES-256-CBC and the content file scheme against published and openssl
 * values, then checks round trips, failures and the settings that feed them. Settings hold a
 * passphrase, a salt and an iteration count; ContentKey::fromSettings turns them into a key and
 * IV, which encrypt and decrypt use. The failure tests look at the error type, at the message,
 * which must not reveal the passphrase, and at what is left in a buffer decrypted in place. The
 * settings tests parse JSON text, load files and change one environment variable, which is shared
 * by the whole process and restored after each use.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "game/content/content_error.h"
#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"
#include "midi_builder.h"

using namespace Belvoric::Content;
using content_test::hex;

namespace {

// Copies by length, so zero bytes inside the text survive and no terminator is added.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The openssl reference values further down hold for exactly this salt, count and default
// passphrase; changing one of them means computing those values again. Tests that need a wrong key
// pass another passphrase.
ContentSettings testSettings(std::string passphrase = "test passphrase") {
    ContentSettings s;
    s.passphrase = std::move(passphrase);
    s.kdf.salt = hex("0011223344556677");
    s.kdf.iterations = 1000;
    return s;
}

// Password and salt are std::string because one case has zero bytes inside, which a plain C string
// would cut off.
struct Pbkdf2Case {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    // Hex digits; their number also sets how many bytes are requested.
    const char* derived;
};

// RFC 6070, without the 16777216-round case (see Pbkdf2Rfc6070Long).
const Pbkdf2Case kRfc6070[] = {
    {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
    {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
};

}  // namespace

TEST(CryptoHelper, Pbkdf2HmacSha1MatchesRfc6070) {
    for (const auto& c : kRfc6070) {
        // The lengths differ on purpose. SHA-1 gives 20 bytes per round block, so the 25-byte case
        // needs a second block cut to 5 bytes, and the 16-byte case cuts the first.
        const Bytes expected = hex(c.derived);
        EXPECT_EQ(CryptoHelper::pbkdf2HmacSha1(text(c.password), text(c.salt), c.iterations, expected.size()), expected)
            << c.password << " / " << c.iterations;
    }
}

TEST(CryptoHelper, Pbkdf2Rfc6070Long) {
    // Only the presence of the variable counts, so any value, even an empty one, turns the test
    // on.
    if (std::getenv("SKYBEAT_SLOW_TESTS") == nullptr) GTEST_SKIP() << "set SKYBEAT_SLOW_TESTS=1 to run";
    EXPECT_EQ(CryptoHelper::pbkdf2HmacSha1(text("password"), text("salt"), 16777216, 20),
              hex("eefe3d61cd4da4e4e9945b3d6ba2158c2634e984"));
}

// NIST SP 800-38A, F.2.5 and F.2.6 (CBC-AES256), through our wrapper without padding.
TEST(CryptoHelper, Aes256CbcMatchesSp800_38a) {
    const Bytes key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    // The blanks between blocks are skipped by hex().
    const Bytes plain = hex(
        "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    const Bytes cipher = hex(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b");
    // The first argument selects encryption. Four full blocks go in and four must come out; with
    // padding a fifth would follow and the comparison would fail.
    EXPECT_EQ(CryptoHelper::aes256Cbc(true, key, iv, plain, Padding::None), cipher);
    EXPECT_EQ(CryptoHelper::aes256Cbc(false, key, iv, cipher, Padding::None), plain);
}

// Reference values from the openssl command line (dgst -sha256, kdf PBKDF2, enc -aes-256-cbc).
TEST(CryptoHelper, ContentFileSchemeMatchesOpensslCommandLine) {
    const ContentSettings s = testSettings();
    // The passphrase is first reduced to a 32-byte digest, and that digest is what the key
    // derivation takes as its password.
    const auto password = CryptoHelper::passwordBytes(s.passphrase);
    EXPECT_EQ(Bytes(password.begin(), password.end()),
              hex("dd07b663ec5851ebe92c71fb0ad9bef00af67595ab8e64d8dd1a90789a6248df"));
    // Key and IV both come from the settings, 32 and 16 bytes, so the reader of a content file
    // needs nothing but the settings.
    const ContentKey key = ContentKey::fromSettings(s);
    EXPECT_EQ(Bytes(key.key().begin(), key.key().end()),
              hex("fc12193d06cf0106231fd09af1b4647010aab04783637f9a5504674ed5855653"));
    EXPECT_EQ(Bytes(key.iv().begin(), key.iv().end()), hex("a3f4e8757a70e4b38b801cf9779f58cb"));

    // These 22 bytes pad to 32, which is the full length of the ciphertext: no salt or IV is
    // stored in front of it.
    const Bytes plain = text("MThd content of a song");
    const Bytes cipher = hex("aad827215669b1ff357bd866f431959ea8b387c7c9a7aa20b6c42a897142f89b");
    EXPECT_EQ(CryptoHelper::EnCryptContentFile(plain, s), cipher);
    EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher, s), plain);
    // This entry point takes the digest instead of the passphrase and derives the key itself, and
    // has to agree with the two calls above.
    EXPECT_EQ(CryptoHelper::AES_Decrypt(cipher, password, s.kdf), plain);
}

TEST(CryptoHelper, RoundTripsAnyLength) {
    const ContentSettings s = testSettings();
    const ContentKey key = ContentKey::fromSettings(s);
    // The small lengths sit on both sides of a block edge, where padding changes: 15 bytes leave
    // room for one padding byte, 16 leave none.
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 4096u, 100003u}) {
        Bytes plain(n);
        // The multiplier is odd, so the pattern takes 256 bytes to repeat and a misplaced or
        // repeated block shows.
        for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + 7);
        const Bytes cipher = CryptoHelper::encrypt(plain, key);
        // Padding adds 1 to 16 bytes, so 0 gives 16, 15 gives 16, and 16 gives 32.
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16) << n;
        EXPECT_EQ(CryptoHelper::decrypt(cipher, key), plain) << n;
        Bytes inPlace = cipher;
        // On success the buffer must also shrink to the plain length, or the comparison with plain
        // would fail.
        CryptoHelper::decryptInPlace(inPlace, key);
        EXPECT_EQ(inPlace, plain) << n;
    }
}

TEST(CryptoHelper, InPlaceFailureWipesTheBuffer) {
    const ContentKey key = ContentKey::fromSettings(testSettings());
    Bytes cipher = CryptoHelper::encrypt(text("MThd and the rest of a song, long enough for a few blocks"), key);
    // A wrong key is noticed through the padding, which random bytes would pass about once in 256
    // tries. Fixed passphrases, salt and text make the outcome the same in each run.
    const ContentKey other = ContentKey::fromSettings(testSettings("another passphrase"));
    EXPECT_THROW(CryptoHelper::decryptInPlace(cipher, other), DecryptError);
    // Half-decrypted bytes must not stay behind for a caller that ignores the exception.
    EXPECT_EQ(cipher, Bytes(cipher.size(), 0));
    cipher.pop_back();
    // The right key does not help when the length is no multiple of 16.
    EXPECT_THROW(CryptoHelper::decryptInPlace(cipher, key), DecryptError);
}

// A large file decrypts in parts on threads, each part from the ciphertext block before it.
TEST(CryptoHelper, LargeContentDecryptsInPartsAsAWhole) {
    const ContentKey key = ContentKey::fromSettings(testSettings());
    const ContentKey other = ContentKey::fromSettings(testSettings("another passphrase"));
    std::uint32_t state = 99;
    // The three lengths end differently: exactly on a block, 5 bytes into one, and 15 bytes into
    // one, so the padding is 16, 11 and 1 bytes.
    for (std::size_t n : {std::size_t{1} << 20, (std::size_t{3} << 20) + 5, (std::size_t{5} << 20) + 16 * 7 + 15}) {
        SCOPED_TRACE(n);
        Bytes plain(n);
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        // The fixed start value gives the same content in each run.
        for (auto& b : plain) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        const Bytes cipher = CryptoHelper::encrypt(plain, key);
        // In CBC a wrong preceding block spoils only the first block of a part, so the whole
        // content is compared and not just its ends.
        EXPECT_EQ(CryptoHelper::decrypt(cipher, key), plain);
        Bytes inPlace = cipher;
        CryptoHelper::decryptInPlace(inPlace, key);
        EXPECT_EQ(inPlace, plain);
        // The wrong key fails on the padding, in the last part, and leaves nothing of any part.
        Bytes wrong = cipher;
        EXPECT_THROW(CryptoHelper::decryptInPlace(wrong, other), DecryptError);
        EXPECT_EQ(wrong, Bytes(wrong.size(), 0));
    }
}

TEST(CryptoHelper, EmptyContentDecryptsToEmpty) {
    // Zero bytes hold no padding block, yet they are accepted as empty content. Encrypting empty
    // content, by contrast, gives 16 bytes.
    EXPECT_TRUE(CryptoHelper::DeCryptContentFile({}, testSettings()).empty());
}

TEST(CryptoHelper, WrongPassphraseOrSaltIsACleanError) {
    const Bytes plain = text("MThd and the rest of a song, long enough for a few blocks");
    const Bytes cipher = CryptoHelper::EnCryptContentFile(plain, testSettings());
    try {
        CryptoHelper::DeCryptContentFile(cipher, testSettings("another passphrase"));
        FAIL() << "decrypted with the wrong passphrase";
    } catch (const DecryptError& e) {
        EXPECT_NE(std::string(e.what()).find("bad padding"), std::string::npos) << e.what();
        // The search text is the tail of the passphrase with a closing quote: a message quoting
        // the passphrase would match, one that merely mentions the word would not.
        EXPECT_EQ(std::string(e.what()).find("passphrase\""), std::string::npos);
    }
    ContentSettings otherSalt = testSettings();
    // Only the last salt byte differs, which already changes the derived key and IV.
    otherSalt.kdf.salt = hex("0011223344556678");
    EXPECT_THROW(CryptoHelper::DeCryptContentFile(cipher, otherSalt), DecryptError);
}

TEST(CryptoHelper, LengthNotAWholeNumberOfBlocksIsACleanError) {
    // Four bytes pad to 16, and dropping one leaves 15.
    Bytes cipher = CryptoHelper::EnCryptContentFile(text("MThd"), testSettings());
    cipher.pop_back();
    try {
        CryptoHelper::DeCryptContentFile(cipher, testSettings());
        FAIL();
    } catch (const DecryptError& e) {
        EXPECT_NE(std::string(e.what()).find("not a whole number of 16-byte blocks"), std::string::npos);
    }
}

namespace {

// The salt mixes upper and lower case digits, so parsing it also shows that both are accepted.
const char* kGoodSettings = R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5A13c87e219d46b0", "kdf_iterations": 1000})";

// Sets or clears the passphrase variable for one scope and puts the former state back at its end,
// also when an exception leaves the scope.
class EnvGuard {
public:
    // Null removes the variable, while an empty string sets it to empty; the tests need both
    // states.
    explicit EnvGuard(const char* value) {
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(kContentKeyEnv)) old_ = old;
        if (value) ::setenv(kContentKeyEnv, value, 1);
        else ::unsetenv(kContentKeyEnv);
    }
    ~EnvGuard() {
        if (old_) ::setenv(kContentKeyEnv, old_->c_str(), 1);
        else ::unsetenv(kContentKeyEnv);
    }
private:
    // Empty when the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

// The process id keeps test programs running side by side apart. Within one process the same name
// overwrites the earlier file, and the caller removes it.
std::filesystem::path writeTemp(const std::string& name, const std::string& body) {
    const auto path = std::filesystem::temp_directory_path() / ("skybeat_content_" + std::to_string(::getpid()) + name);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(path) << body;
    return path;
}

}  // namespace

TEST(ContentSettings, ParsesTheSettingsText) {
    const ContentSettings s = parseContentSettings(kGoodSettings);
    EXPECT_EQ(GlobalKey::GetMidiKey(s), "s3cret-Passphrase");
    EXPECT_EQ(s.kdf.salt, hex("5a13c87e219d46b0"));
    EXPECT_EQ(s.kdf.iterations, 1000u);
}

TEST(ContentSettings, RejectsMalformedSettingsWithoutQuotingThem) {
    const std::string secret = "s3cret-Passphrase";
    // The cases go from broken JSON to missing fields, wrong types and bad ranges. The short salt
    // has 7 bytes where 8 are accepted, and the largest count does not fit in 32 bits.
    const std::string cases[] = {
        "",
        "[]",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 1000)",
        R"({"content_passphrase": "s3cret-Passphrase" "kdf_salt_hex": "5a13c87e219d46b0"})",
        R"({"kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 1000})",
        R"({"content_passphrase": "", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 1000})",
        R"({"content_passphrase": 7, "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 1000})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46", "kdf_iterations": 1000})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46zz", "kdf_iterations": 1000})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 0})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": -5})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 1.5})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0", "kdf_iterations": 99999999999})",
        R"({"content_passphrase": "s3cret-Passphrase", "kdf_salt_hex": "5a13c87e219d46b0"})",
    };
    for (const auto& c : cases) {
        try {
            parseContentSettings(c);
            ADD_FAILURE() << "accepted: " << c;
        } catch (const SettingsError& e) {
            // Looks for the start of the passphrase, so an excerpt that holds only part of it is
            // caught too.
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
        }
    }
}

TEST(ContentSettings, LoadsAFileAndTheEnvironmentOverridesThePassphrase) {
    const auto path = writeTemp("settings.json", kGoodSettings);
    {
        EnvGuard env(nullptr);
        EXPECT_EQ(loadContentSettings(path).passphrase, "s3cret-Passphrase");
    }
    {
        EnvGuard env("from-the-environment");
        EXPECT_EQ(loadContentSettings(path).passphrase, "from-the-environment");
        // With false as second argument the variable is ignored even though it is set.
        EXPECT_EQ(loadContentSettings(path, false).passphrase, "s3cret-Passphrase");
    }
    {
        EnvGuard env("");  // set but empty: not an override
        EXPECT_EQ(loadContentSettings(path).passphrase, "s3cret-Passphrase");
    }
    std::filesystem::remove(path);
}

TEST(ContentSettings, MissingOrBrokenFileNamesTheFile) {
    const auto missing = std::filesystem::temp_directory_path() / "skybeat_no_such_settings.json";
    try {
        loadContentSettings(missing);
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos);
    }
    // The text breaks off right after the passphrase, where an error message that quotes nearby
    // input would repeat it.
    const auto broken = writeTemp("broken.json", R"({"content_passphrase": "s3cret-Passphrase)");
    try {
        loadContentSettings(broken);
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(broken.string()), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
    std::filesystem::remove(broken);
}
