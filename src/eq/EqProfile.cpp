/*
 * Copies, serializes, names and checks the per-channel settings record. SnapshotProfile builds a
 * copy whose shared fields are read through LoadField, and ProfileToBytes turns that snapshot into
 * the 592 file bytes. OverlayProfileBytes does the reverse over an existing record.
 * CheckLoadedProfile returns the first problem it finds in a loaded record, going from band count,
 * frequencies and positions to the range and the double fields, and it returns an empty string
 * when the record passes.
 */
#include "eq/EqProfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

EqProfile SnapshotProfile(const EqProfile& p)
{
    // The record is copied field by field so that each shared field is read with an atomic load.
    // The padding and reserved fields are copied too, so they survive from one file to the next.
    EqProfile s;
    s.bandCount = p.bandCount;
    s.bandFrequency = p.bandFrequency;
    s.bandPosition = p.bandPosition;
    s.padding0 = p.padding0;
    s.masterGain = LoadField(p.masterGain);
    s.rangeDb = p.rangeDb;
    s.eqEnabled = LoadField(p.eqEnabled);
    s.name = p.name;
    s.reserved0 = p.reserved0;
    s.compEnabled = LoadField(p.compEnabled);
    s.compMaxGain = LoadField(p.compMaxGain);
    s.attackSeconds = LoadField(p.attackSeconds);
    s.releaseSeconds = LoadField(p.releaseSeconds);
    s.compDepth = LoadField(p.compDepth);
    s.limiterEnabled = LoadField(p.limiterEnabled);
    s.padding1 = p.padding1;
    s.limiterPeak = p.limiterPeak;
    s.compPeakLevel = LoadField(p.compPeakLevel);
    s.reserved1 = p.reserved1;
    return s;
}

std::array<uint8_t, kEqProfileBytes> ProfileToBytes(const EqProfile& p)
{
    const EqProfile s = SnapshotProfile(p);
    std::array<uint8_t, kEqProfileBytes> bytes{};
    std::memcpy(bytes.data(), &s, kEqProfileBytes);
    return bytes;
}

void OverlayProfileBytes(EqProfile& p, std::span<const uint8_t> bytes)
{
    // Input longer than 592 bytes is cut; shorter input leaves the record's tail untouched.
    std::memcpy(&p, bytes.data(), std::min(bytes.size(), kEqProfileBytes));
}

std::string ProfileName(const EqProfile& p)
{
    // strnlen stops at 127 characters, so a name with no NUL in the record still yields at most
    // 127 characters.
    return std::string(p.name.data(), strnlen(p.name.data(), p.name.size() - 1));
}

void SetProfileName(EqProfile& p, const std::string& name)
{
    // Clearing first removes the tail of a longer old name; at most 127 bytes are copied, so the
    // last byte stays NUL.
    p.name.fill('\0');
    std::memcpy(p.name.data(), name.data(), std::min(name.size(), p.name.size() - 1));
}

namespace
{
// Widest values the controls produce, with room for rounding in the slider arithmetic.
constexpr double kSlack = 1e-6;
constexpr int kMinRangeDb = 3;
constexpr int kMaxRangeDb = 80;
constexpr int kMaxPosition = 100;

bool Within(double v, double lo, double hi)
{
    // Example: an attack time of 0.1000000001 is still accepted against the 0.1 upper bound.
    return v >= lo - kSlack && v <= hi + kSlack;
}

std::string Printf(const char* format, double a, double b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
} // namespace

std::string CheckLoadedProfile(const EqProfile& p)
{
    if (p.bandCount < 1 || p.bandCount > EqProfile::kMaxBands)
        return Printf("The band count %.0f is outside 1 to 32.", p.bandCount);
    for (int i = 0; i < p.bandCount; ++i)
    {
        const int32_t f = p.bandFrequency[static_cast<size_t>(i)];
        // Only the first bandCount frequencies are checked; they must be positive and strictly
        // ascending.
        if (f <= 0 || (i > 0 && f <= p.bandFrequency[static_cast<size_t>(i - 1)]))
            return Printf(
                "Band %.0f has the frequency %.0f Hz; frequencies must be positive and ascending.",
                i + 1, f);
    }
    // All 32 positions are checked, including those beyond bandCount.
    for (int32_t pos : p.bandPosition)
    {
        if (pos < 0 || pos > kMaxPosition)
            return Printf("A band position of %.0f is outside 0 to 100.", pos);
    }
    if (p.rangeDb < kMinRangeDb || p.rangeDb > kMaxRangeDb)
        return Printf("The slider range of %.0f dB is outside 3 to 80 dB.", p.rangeDb);

    struct DoubleField
    {
        const char* label;
        double value;
        double lo, hi;
    };
    const DoubleField fields[] = {
        {"master gain", p.masterGain, 0.0, 1.0},
        {"compressor gain", p.compMaxGain, 1.0, 10.0},
        {"attack time", p.attackSeconds, 0.01, 0.1},
        {"release time", p.releaseSeconds, 0.01, 2.0},
        {"compressor depth", p.compDepth, 0.1, 1.0},
        {"limiter ceiling", p.limiterPeak, 0.01, 1.0},
        {"compressor peak level", p.compPeakLevel, 0.1, 2.0},
    };
    for (const auto& f : fields)
    {
        // NaN would also fail Within; this test exists to give it its own message.
        if (!std::isfinite(f.value)) return std::string("The ") + f.label + " is not a number.";
        if (!Within(f.value, f.lo, f.hi))
            return std::string("The ") + f.label + Printf(" of %g is outside %g", f.value, f.lo) +
                   Printf(" to %g.", f.hi);
    }
    return {};
}
