#pragma once
// The one process-wide random generator, `sb::random()`.
//
// - `range(int a, int b)`: a whole number in [a, b), b excluded; for a >= b it returns a.
// - `range(float a, float b)`: a float in [a, b], both ends reachable (for a > b, in [b, a]).
// - `value01()`: a float in [0, 1], both ends reachable (24-bit steps).
// The algorithm is PCG32 (XSH-RR) with our own bounded and float mappings, so a seed gives the same
// draws on every platform and standard library. Unseeded, the generator seeds itself from
// std::random_device on first use; only headless runs and tests call `seed`. Main thread only.
#include <cstdint>

namespace sb {

class Random {
public:
    // Seeded from std::random_device.
    Random();
    // The stream PCG32 uses when none is named.
    static constexpr std::uint64_t kDefaultStream = 0xda3e39cb94b95bdbULL;

    explicit Random(std::uint64_t seed, std::uint64_t stream = kDefaultStream) { this->seed(seed, stream); }

    // As the reference pcg32_srandom(seed, stream).
    void seed(std::uint64_t seed, std::uint64_t stream = kDefaultStream);
    std::uint32_t nextU32();
    // Uniform in [0, bound) without bias; 0 for bound 0.
    std::uint32_t below(std::uint32_t bound);

    int range(int a, int b);
    float range(float a, float b);
    float value01();

private:
    std::uint64_t state_ = 0;
    std::uint64_t inc_ = 0;
};

Random& random();

}  // namespace sb
