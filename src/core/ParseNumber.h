#pragma once
// Strict number parsing for everything a user types: a command-line option, a
// remote command's value, a dialog field. The whole text must be the number
// (no leading or trailing blanks, no trailing garbage), and it must lie in
// [lo, hi]; anything else gives std::nullopt. Floating values must be finite.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

template <typename T>
std::optional<T> ParseNumber(std::string_view text, T lo = std::numeric_limits<T>::lowest(),
                             T hi = std::numeric_limits<T>::max())
{
    if (text.empty()) return std::nullopt;
    // from_chars refuses a leading '+', which people do type.
    if (text.front() == '+' && text.size() > 1 && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, value, std::chars_format::general);
    else
        r = std::from_chars(first, last, value, 10);
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!std::isfinite(value)) return std::nullopt;
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}
