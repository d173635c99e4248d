#pragma once
// The program's one source of randomness. Seeded from the clock at start-up,
// or from a number given by the user, so that any result can be reproduced.
// The sequence is fixed by this code alone (no library distributions), so a
// seed gives the same numbers on every machine and build.

#include <cstdint>

namespace gm {

class Random
{
public:
    explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { reseed(seed); }

    void reseed(uint64_t seed)
    {
        // splitmix64 spreads the seed over the xoshiro state.
        for (uint64_t &s : m_s) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }

    // xoshiro256**
    uint64_t next()
    {
        const uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // Random(n): a uniform integer 0 .. n-1; 0 when n <= 0.
    int below(int n)
    {
        if (n <= 0)
            return 0;
        return static_cast<int>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
    }

    // A uniform number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_s[4];
};

} // namespace gm
