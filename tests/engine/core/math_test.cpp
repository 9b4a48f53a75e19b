#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/core/math.h"

namespace sb {
namespace {

// Equal bit for bit (so +0 and -0 differ); any NaN matches any NaN, as its payload is the CPU's choice.
bool sameBits(const Mat4& a, const Mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            if (std::isnan(a[c][r]) && std::isnan(b[c][r])) continue;
            if (std::memcmp(&a[c][r], &b[c][r], sizeof(float)) != 0) return false;
        }
    return true;
}

// Values that tell a different summing order or a dropped zero product apart: signed zeros,
// cancelling magnitudes, infinities and NaN, next to ordinary numbers.
float pick(std::mt19937& rng) {
    static const float kSpecial[] = {0.f, -0.f, 1.f, -1.f, 1e-30f, -1e30f, 1e30f, 3.f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::denorm_min()};
    std::uniform_int_distribution<int> kind(0, 3);
    if (kind(rng) == 0) return kSpecial[std::uniform_int_distribution<std::size_t>(0, std::size(kSpecial) - 1)(rng)];
    return std::uniform_real_distribution<float>(-100.f, 100.f)(rng);
}

TEST(MatrixMath, MultiplyAndComposeMatchGlmBitForBit) {
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        Mat4 a, b;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                a[c][r] = pick(rng);
                b[c][r] = pick(rng);
            }
        ASSERT_TRUE(sameBits(multiply(a, b), a * b)) << "case " << n;

        const Vec3 p(pick(rng), pick(rng), pick(rng)), s(pick(rng), pick(rng), pick(rng));
        // Rotations as transforms carry them: axis turns (many exact zeros) and general ones.
        const Quat q = n % 2 ? eulerToQuat(Vec3(90.f * (n % 4), 180.f * (n % 3), 0.f))
                             : glm::normalize(Quat(pick(rng), pick(rng), pick(rng), pick(rng)));
        const Mat4 glmTrs = glm::translate(Mat4(1), p) * glm::mat4_cast(q) * glm::scale(Mat4(1), s);
        ASSERT_TRUE(sameBits(composeTrs(p, q, s), glmTrs)) << "case " << n;
    }
}

}  // namespace
}  // namespace sb
