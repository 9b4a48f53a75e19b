#include "engine/base/random.h"

#include <random>

// Float results must not depend on whether the compiler fuses a multiply and an add.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace sb {

Random::Random() {
    std::random_device device;
    seed((static_cast<std::uint64_t>(device()) << 32) | device());
}

void Random::seed(std::uint64_t seed, std::uint64_t stream) {
    state_ = 0;
    inc_ = (stream << 1u) | 1u;
    nextU32();
    state_ += seed;
    nextU32();
}

std::uint32_t Random::nextU32() {
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

std::uint32_t Random::below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Reject the low values that would make some results more likely (as in pcg32_boundedrand).
    std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    while (true) {
        std::uint32_t r = nextU32();
        if (r >= threshold) return r % bound;
    }
}

int Random::range(int a, int b) {
    if (a >= b) return a;
    auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a);
    return static_cast<int>(static_cast<std::int64_t>(a) + below(span));
}

float Random::value01() {
    constexpr std::uint32_t steps = 1u << 24;  // every multiple of 2^-24 in [0, 1] is an exact float
    return static_cast<float>(below(steps + 1)) / static_cast<float>(steps);
}

float Random::range(float a, float b) {
    float t = value01();
    if (t == 1.0f) return b;
    float r = a + t * (b - a);
    // Rounding may step just past an end; keep the promise of the closed interval.
    float lo = a < b ? a : b, hi = a < b ? b : a;
    return r < lo ? lo : (r > hi ? hi : r);
}

Random& random() {
    static Random generator;
    return generator;
}

}  // namespace sb
