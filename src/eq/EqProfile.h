#pragma once
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The equalizer and dynamics settings of one channel. The record is also the .teq profile
// file, written and read raw, so the field order, widths and padding are fixed.
struct EqProfile
{
    static constexpr int kMaxBands = 32;
    static constexpr int kDefaultBands = 15;
    static constexpr int kNameSize = 128;
    static constexpr int kCenterPosition = 50;

    int32_t bandCount = kDefaultBands;
    std::array<int32_t, kMaxBands> bandFrequency = {
        60, 100, 125, 250, 400, 800, 1000, 1600, 2000, 3150, 4000, 6300, 10000, 12500, 15000};
    // 0 is +rangeDb, 50 is 0 dB, 100 is -rangeDb. Every entry starts centred, used or not.
    std::array<int32_t, kMaxBands> bandPosition = Centred();
    int32_t padding0 = 0;
    double masterGain = 1.0;
    int32_t rangeDb = 20;
    int32_t eqEnabled = 0;
    std::array<char, kNameSize> name = {};
    int32_t reserved0 = 0;
    int32_t compEnabled = 0;
    double compMaxGain = 1.0;
    double attackSeconds = 0.1;
    double releaseSeconds = 0.1;
    double compDepth = 1.0;
    int32_t limiterEnabled = 1;
    int32_t padding1 = 0;
    double limiterPeak = 0.995;
    double compPeakLevel = 1.0;
    std::array<uint8_t, 120> reserved1 = {};

private:
    static constexpr std::array<int32_t, kMaxBands> Centred()
    {
        std::array<int32_t, kMaxBands> a{};
        a.fill(kCenterPosition);
        return a;
    }
};

constexpr size_t kEqProfileBytes = 592;
static_assert(sizeof(EqProfile) == kEqProfileBytes);
static_assert(offsetof(EqProfile, bandFrequency) == 4);
static_assert(offsetof(EqProfile, bandPosition) == 132);
static_assert(offsetof(EqProfile, masterGain) == 264);
static_assert(offsetof(EqProfile, rangeDb) == 272);
static_assert(offsetof(EqProfile, eqEnabled) == 276);
static_assert(offsetof(EqProfile, name) == 280);
static_assert(offsetof(EqProfile, compEnabled) == 412);
static_assert(offsetof(EqProfile, compMaxGain) == 416);
static_assert(offsetof(EqProfile, attackSeconds) == 424);
static_assert(offsetof(EqProfile, releaseSeconds) == 432);
static_assert(offsetof(EqProfile, compDepth) == 440);
static_assert(offsetof(EqProfile, limiterEnabled) == 448);
static_assert(offsetof(EqProfile, limiterPeak) == 456);
static_assert(offsetof(EqProfile, compPeakLevel) == 464);
static_assert(offsetof(EqProfile, reserved1) == 472);
// The file is little-endian with IEEE doubles; the record is copied byte for byte.
static_assert(std::endian::native == std::endian::little);

// The switches, the master gain and the compressor fields are written by the controls and
// by the output stage while the other thread reads them, without the unit lock. Every
// access to those fields goes through these two helpers.
template <typename T> T LoadField(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T> void StoreField(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// A copy that reads the shared fields through LoadField, so it may run while audio flows.
EqProfile SnapshotProfile(const EqProfile& p);

// The record as the 592 bytes of a profile file.
std::array<uint8_t, kEqProfileBytes> ProfileToBytes(const EqProfile& p);
// Copies up to 592 bytes over the start of the record; fields beyond a short input keep
// their values.
void OverlayProfileBytes(EqProfile& p, std::span<const uint8_t> bytes);

// The record's name up to its NUL (at most 127 characters).
std::string ProfileName(const EqProfile& p);
void SetProfileName(EqProfile& p, const std::string& name);

// Empty when a loaded record can drive the filter design and the dynamics safely;
// otherwise a sentence saying what is wrong with it.
std::string CheckLoadedProfile(const EqProfile& p);
