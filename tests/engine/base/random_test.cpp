/*
 * Checks that sb::Random gives the same numbers for the same seed and that its ranges keep their
 * bounds. The seeds are fixed, so even the statistical checks give the same result on every run.
 * The generator returned by sb::random() is shared by the whole process, so its test seeds it
 * before drawing.
 */
#include "engine/base/random.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Random, MatchesTheReferencePcg32Sequence) {
    // pcg32_srandom(42, 54) from the reference implementation; any platform must produce these.
    sb::Random r(42, 54);
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    // Compared in order from the first draw, so one extra or missing draw during seeding would
    // shift the whole list.
    for (std::uint32_t e : expected) EXPECT_EQ(r.nextU32(), e);
}

TEST(Random, SameSeedSameDrawsOfEveryKind) {
    sb::Random a(2024), b(2024), c(2025);
    bool differs = false;
    // Mixing the kinds of draw also shows that each call uses up the same amount of the sequence
    // in a and b. If one did not, all later draws would differ.
    for (int i = 0; i < 1000; ++i) {
        int ia = a.range(-50, 50), ib = b.range(-50, 50);
        float fa = a.range(0.7f, 1.2f), fb = b.range(0.7f, 1.2f);
        ASSERT_EQ(ia, ib);
        ASSERT_EQ(fa, fb);
        ASSERT_EQ(a.value01(), b.value01());
        differs |= c.range(-50, 50) != ia;
    }
    EXPECT_TRUE(differs);

    // Reseeding the process-wide generator restarts its sequence.
    sb::random().seed(7);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(sb::random().range(0, 1000));
    sb::random().seed(7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sb::random().range(0, 1000), first[static_cast<size_t>(i)]);
}

TEST(Random, WholeNumberRangeIncludesTheLowEndAndExcludesTheHighEnd) {
    struct Case {
        int a, b;
    };
    const Case cases[] = {{0, 2}, {1, 3}, {-3, 3}, {20, 80}, {0, 1}};
    sb::Random r(1);
    for (const auto& c : cases) {
        std::map<int, int> seen;
        // About 2000 draws for each value: {20, 80} has 60 values and gets 120000 draws. The usual
        // spread is around sqrt(2000), about 45, so the tolerance of 250 is wide.
        const int draws = 2000 * (c.b - c.a);
        for (int i = 0; i < draws; ++i) ++seen[r.range(c.a, c.b)];
        EXPECT_EQ(seen.begin()->first, c.a) << c.a << ".." << c.b;
        EXPECT_EQ(seen.rbegin()->first, c.b - 1) << c.a << ".." << c.b;
        EXPECT_EQ(static_cast<int>(seen.size()), c.b - c.a);
        for (const auto& [value, count] : seen)  // uniform: each value near 2000 times
            EXPECT_NEAR(count, 2000, 250) << value << " in " << c.a << ".." << c.b;
    }
}

TEST(Random, EmptyOrReversedWholeNumberRangeReturnsTheLowArgument) {
    sb::Random r(3);
    EXPECT_EQ(r.range(5, 5), 5);
    // The first argument comes back even when it is the larger one.
    EXPECT_EQ(r.range(5, 1), 5);
    EXPECT_EQ(r.range(-1, -9), -1);
}

TEST(Random, ExtremeWholeNumberRangesDoNotOverflow) {
    sb::Random r(9);
    for (int i = 0; i < 1000; ++i) {
        // The width is 2^32 - 1, which does not fit an int, so high minus low can't be computed in
        // signed arithmetic.
        int v = r.range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
        EXPECT_EQ(r.range(INT_MAX - 1, INT_MAX), INT_MAX - 1);
        EXPECT_EQ(r.range(INT_MIN, INT_MIN + 1), INT_MIN);
    }
}

TEST(Random, FloatRangesStayInTheClosedInterval) {
    sb::Random r(11);
    // lo and hi start outside 0..1 on the far side, so the first draw replaces both.
    float lo = 2.0f, hi = -1.0f, sum = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        float v = r.range(0.7f, 1.2f);
        ASSERT_GE(v, 0.7f);
        ASSERT_LE(v, 1.2f);
        float rev = r.range(1.2f, 0.7f);
        ASSERT_GE(rev, 0.7f);
        ASSERT_LE(rev, 1.2f);
        float u = r.value01();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_NEAR(sum / 100000.0f, 0.5f, 0.01f);
    EXPECT_EQ(r.range(3.0f, 3.0f), 3.0f);
}

}  // namespace
