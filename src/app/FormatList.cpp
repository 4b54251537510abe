/*
 * Keeps the ordered list of recording formats and the selected index. Adding, editing and deleting
 * check capacity, recordability and duplicates before they change the list, and report a Result
 * rather than showing anything. FindSame does the duplicate check and can skip one index. Load
 * rebuilds the list from NumFormats and Format0 onward, drops unusable entries and falls back to
 * BuiltIn when none remain; Save writes the same keys back in list order.
 */
#include "app/FormatList.h"

#include "core/ParseNumber.h"
#include "core/SettingsStore.h"

#include <string>

namespace
{
// A stored format is loaded only when it can be recorded and its other fields are sane; one
// outside them is left out of the list rather than handed to the recorder.
bool IsUsable(const CAudioFormat& f)
{
    return f.IsRecordable() && f.blockAlign > 0 && f.blockAlign <= 16 && f.kbps >= 0 &&
           f.kbps <= 100000 && f.quality >= -1 && f.quality <= 9;
}
} // namespace

std::vector<CAudioFormat> CFormatList::BuiltIn()
{
    return {
        CAudioFormat(0, 2, 16, 4, 44100, 5, 1411),
        CAudioFormat(1, 2, 16, 4, 44100, 5, 128),
        CAudioFormat(0, 2, 16, 4, 22050, 5, 705),
        CAudioFormat(0, 1, 16, 2, 11025, 5, 192),
    };
}

void CFormatList::SetBuiltIn()
{
    formats_ = BuiltIn();
    selected_ = 0;
}

std::vector<std::string> CFormatList::Descriptions() const
{
    std::vector<std::string> out;
    for (auto f : formats_)
        out.push_back(f.GetDescription());
    return out;
}

void CFormatList::Select(int i)
{
    if (i >= 0 && i < Count()) selected_ = i;
}

CAudioFormat CFormatList::FromDialog(int encodeType, int kbps, int bits, int channels, int quality,
                                     int sampleRate)
{
    // Block align counts only the low two bits of channels. For 2 channels of 16 bits it is 2 ×
    // (16 ÷ 8) = 4, the value the built-in stereo entries carry.
    return CAudioFormat(encodeType, channels, bits, (channels & 3) * (bits / 8), sampleRate,
                        quality, kbps);
}

int CFormatList::FindSame(const CAudioFormat& format, int except) const
{
    for (int i = 0; i < Count(); ++i)
        if (i != except && formats_[static_cast<size_t>(i)].IsSameAs(format)) return i;
    return -1;
}

CFormatList::Result CFormatList::AddNew(const CAudioFormat& format)
{
    if (Count() >= kMaxFormats) return Result::Full;
    if (!format.IsRecordable()) return Result::NotRecordable;
    if (FindSame(format) >= 0) return Result::Duplicate;
    formats_.push_back(format);
    return Result::Ok;
}

CFormatList::Result CFormatList::AddCurrent(const CAudioFormat& current)
{
    if (Count() >= kMaxFormats) return Result::Full;
    if (!current.IsRecordable()) return Result::NotRecordable;
    if (FindSame(current) >= 0) return Result::Duplicate;
    CAudioFormat f = current;
    // A quality outside 1..9, such as the 0 an MP3 file shows, is stored as 5. The text and
    // description are then refreshed, so Save writes the adjusted fields.
    if (f.quality < 1 || f.quality > 9) f.quality = 5;
    f.UpdateText();
    f.UpdateDescription();
    formats_.push_back(f);
    return Result::Ok;
}

CFormatList::Result CFormatList::Edit(int i, const CAudioFormat& format)
{
    if (i < 0 || i >= Count()) return Result::Refused;
    if (!format.IsRecordable()) return Result::NotRecordable;
    if (FindSame(format, i) >= 0) return Result::Duplicate;
    formats_[static_cast<size_t>(i)] = format;
    // A successful edit also selects the edited entry. AddNew and AddCurrent leave the selection
    // where it was.
    selected_ = i;
    return Result::Ok;
}

CFormatList::Result CFormatList::Delete(int i)
{
    // Delete refuses while one entry is left, so the dialog can never empty the list. After a
    // deletion, entry 0 is selected whichever entry went.
    if (Count() <= 1 || i < 0 || i >= Count()) return Result::Refused;
    formats_.erase(formats_.begin() + i);
    selected_ = 0;
    return Result::Ok;
}

std::string CFormatList::DeleteQuestion(int i) const
{
    if (i < 0 || i >= Count()) return {};
    CAudioFormat f = formats_[static_cast<size_t>(i)];
    return "Delete the format \"" + f.GetDescription() + "\" ?";
}

void CFormatList::Load(const CSettingsStore& store)
{
    // A missing or unparsable NumFormats counts as 0, which leads straight to the built-in list. A
    // count above 32 reads only Format0..Format31.
    const auto count = ParseNumber<int>(store.GetString("NumFormats", "0"));
    const int n = count ? *count : 0;
    formats_.clear();
    selected_ = 0;
    if (n > 0)
    {
        // One scan record reused from entry to entry: a short text keeps the numbers of the
        // entry before it.
        CAudioFormat scan;
        scan.ScanText(CAudioFormat::kDefaultText);
        for (int i = 0; i < std::min(n, kMaxFormats); ++i)
        {
            scan.ScanText(
                store.GetString("Format" + std::to_string(i), CAudioFormat::kDefaultText));
            // An unusable entry is left out without a gap. The later entries move down one place,
            // and Save writes them back under new consecutive numbers.
            if (IsUsable(scan)) formats_.push_back(scan);
        }
    }
    if (formats_.empty()) SetBuiltIn();
}

void CFormatList::Save(CSettingsStore& store) const
{
    store.WriteInt("NumFormats", Count());
    for (int i = 0; i < Count(); ++i)
    {
        CAudioFormat f = formats_[static_cast<size_t>(i)];
        store.WriteString("Format" + std::to_string(i), f.GetText());
    }
}
