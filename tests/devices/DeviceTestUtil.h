#pragma once
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Waits up to seconds for done() to hold; true when it did.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

using WaveContents = CanonicalWave;
inline WaveContents ReadWave(const std::string& path)
{
    return ReadCanonicalWave(path);
}

// Left and right 16-bit samples of stereo frame i.
inline uint16_t Left(const std::vector<uint8_t>& d, size_t i)
{
    uint16_t v;
    std::memcpy(&v, &d[i * 4], 2);
    return v;
}
inline uint16_t Right(const std::vector<uint8_t>& d, size_t i)
{
    uint16_t v;
    std::memcpy(&v, &d[i * 4 + 2], 2);
    return v;
}
