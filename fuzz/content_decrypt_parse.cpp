// The whole content path: decryption of any bytes, and (with the first byte odd) the
// encrypted form of the remaining bytes, so the parser behind the cipher is reached too.
#include <cstddef>
#include <cstdint>

#include "game/content/note_generation.h"

using namespace Belvoric;

namespace {

const Content::ContentKey& fuzzKey() {
    static const Content::ContentKey key = [] {
        Content::ContentSettings s;
        s.passphrase = "fuzzing passphrase";
        s.kdf.salt = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
        s.kdf.iterations = 1000;
        return Content::ContentKey::fromSettings(s);
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& key = fuzzKey();
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    Content::Bytes content;
    if (data[0] & 1) content = Content::CryptoHelper::encrypt(rest, key);
    else content.assign(rest.begin(), rest.end());
    try {
        (void)Data::buildBeatString(content, key);
    } catch (const Content::DecryptError&) {
    } catch (const Synth::BinaryContent::MidiLoadError&) {
    }
    return 0;
}
