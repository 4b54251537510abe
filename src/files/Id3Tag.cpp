/*
 * Keeps one 128-byte ID3v1.1 record in memory and moves it to and from the last 128 bytes of a
 * regular file. Setters write into fixed-width, zero-padded fields of the block. Getters read from
 * a copy whose text fields are forced to end in 0, so a block read from disk with full fields
 * still yields bounded strings. File access goes through OpenRegular and the pread/pwrite loops,
 * which use explicit offsets rather than the descriptor's position; LoadFileTag and TagPanelText
 * build on the record for the tag panel.
 */
#include "files/Id3Tag.h"

#include "core/TokenScanner.h"
#include "files/AudioFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The ID3v1 genre list with its common extension, spelled as that list spells them, and
// three placeholders so that any index masked with 0x7F (and 128) has a name.
constexpr const char* kGenres[CId3Tag::kGenreCount] = {"Blues",
                                                       "Classic Rock",
                                                       "Country",
                                                       "Dance",
                                                       "Disco",
                                                       "Funk",
                                                       "Grunge",
                                                       "Hip-Hop",
                                                       "Jazz",
                                                       "Metal",
                                                       "New Age",
                                                       "Oldies",
                                                       "Other",
                                                       "Pop",
                                                       "R&B",
                                                       "Rap",
                                                       "Reggae",
                                                       "Rock",
                                                       "Techno",
                                                       "Industrial",
                                                       "Alternative",
                                                       "Ska",
                                                       "Death Metal",
                                                       "Pranks",
                                                       "Soundtrack",
                                                       "Euro-Techno",
                                                       "Ambient",
                                                       "Trip-Hop",
                                                       "Vocal",
                                                       "Jazz+Funk",
                                                       "Fusion",
                                                       "Trance",
                                                       "Classical",
                                                       "Instrumental",
                                                       "Acid",
                                                       "House",
                                                       "Game",
                                                       "Sound Clip",
                                                       "Gospel",
                                                       "Noise",
                                                       "AlternRock",
                                                       "Bass",
                                                       "Soul",
                                                       "Punk",
                                                       "Space",
                                                       "Meditative",
                                                       "Instrumental Pop",
                                                       "Instrumental Rock",
                                                       "Ethnic",
                                                       "Gothic",
                                                       "Darkwave",
                                                       "Techno-Industrial",
                                                       "Electronic",
                                                       "Pop-Folk",
                                                       "Eurodance",
                                                       "Dream",
                                                       "Southern Rock",
                                                       "Comedy",
                                                       "Cult",
                                                       "Gangsta",
                                                       "Top 40",
                                                       "Christian Rap",
                                                       "Pop/Funk",
                                                       "Jungle",
                                                       "Native American",
                                                       "Cabaret",
                                                       "New Wave",
                                                       "Psychadelic",
                                                       "Rave",
                                                       "Showtunes",
                                                       "Trailer",
                                                       "Lo-Fi",
                                                       "Tribal",
                                                       "Acid Punk",
                                                       "Acid Jazz",
                                                       "Polka",
                                                       "Retro",
                                                       "Musical",
                                                       "Rock & Roll",
                                                       "Hard Rock",
                                                       "Folk",
                                                       "Folk-Rock",
                                                       "National Folk",
                                                       "Swing",
                                                       "Fast Fusion",
                                                       "Bebob",
                                                       "Latin",
                                                       "Revival",
                                                       "Celtic",
                                                       "Bluegrass",
                                                       "Avantgarde",
                                                       "Gothic Rock",
                                                       "Progressive Rock",
                                                       "Psychedelic Rock",
                                                       "Symphonic Rock",
                                                       "Slow Rock",
                                                       "Big Band",
                                                       "Chorus",
                                                       "Easy Listening",
                                                       "Acoustic",
                                                       "Humour",
                                                       "Speech",
                                                       "Chanson",
                                                       "Opera",
                                                       "Chamber Music",
                                                       "Sonata",
                                                       "Symphony",
                                                       "Booty Bass",
                                                       "Primus",
                                                       "Porn Groove",
                                                       "Satire",
                                                       "Slow Jam",
                                                       "Club",
                                                       "Tango",
                                                       "Samba",
                                                       "Folklore",
                                                       "Ballad",
                                                       "Power Ballad",
                                                       "Rhythmic Soul",
                                                       "Freestyle",
                                                       "Duet",
                                                       "Punk Rock",
                                                       "Drum Solo",
                                                       "A capella",
                                                       "Euro-House",
                                                       "Dance Hall",
                                                       "126 ???",
                                                       "127 ???",
                                                       "128 ???"};
// Fails the build if an entry is added or dropped, since GenreName and FindGenre index the table
// with no bounds check.
static_assert(std::size(kGenres) == CId3Tag::kGenreCount);

// Masking maps any int into 0..127: SetGenre(130) stores 2, GenreName(130) returns "Country", and
// -1 becomes 127.
constexpr int kGenreMask = 0x7F;
// The same range SetGenre can store, so FindGenre never returns the placeholder at 128.
constexpr int kSearchableGenres = 128;

// Reads exactly n bytes at offset at without moving the file position. An interrupted call is
// retried, while end of file (0) or any other error returns false with buf partly filled.
bool PreadAll(int fd, void* buf, size_t n, off_t at)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0)
    {
        ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

// The matching write loop: it retries EINTR, treats a 0-byte write or an error as failure, and
// advances source and offset by each partial write.
bool PwriteAll(int fd, const void* buf, size_t n, off_t at)
{
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0)
    {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

// Opens path, refusing anything but a regular file (a FIFO would block the reader).
int OpenRegular(const std::string& path, int flags)
{
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer. The mode check then rejects it
    // and any other non-regular file, closing the descriptor on that path.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

void CId3Tag::Clear()
{
    block_.fill(0);
    std::memcpy(block_.data(), "TAG", 3);
    // Byte 125 stays 0 so that byte 126 is read as a track number in the v1.1 layout.
    block_[kZeroOffset] = 0;
}

// The whole field is cleared before copying, so a shorter text leaves no tail of the old one.
// Copying stops at maxChars, at the end of text or at an embedded NUL; e.g. a 40-character title
// stores 29 characters and leaves byte 32 as its terminator.
void CId3Tag::SetText(size_t offset, size_t maxChars, std::string_view text)
{
    // The width comes from the offset: 28 for comment, 4 for year, and 30 for title, artist, album
    // or any other offset.
    const size_t field = offset == kCommentOffset ? kCommentField
                         : offset == kYearOffset  ? kYearField
                                                  : kTextField;
    std::memset(block_.data() + offset, 0, field);
    for (size_t i = 0; i < maxChars && i < text.size() && text[i] != '\0'; ++i)
        block_[offset + i] = static_cast<uint8_t>(text[i]);
}

// Texts keep one byte for their terminator; the year fills its 4 bytes.
void CId3Tag::SetTitle(std::string_view text)
{
    SetText(kTitleOffset, kTextField - 1, text);
}
void CId3Tag::SetArtist(std::string_view text)
{
    SetText(kArtistOffset, kTextField - 1, text);
}
void CId3Tag::SetAlbum(std::string_view text)
{
    SetText(kAlbumOffset, kTextField - 1, text);
}
void CId3Tag::SetComment(std::string_view text)
{
    SetText(kCommentOffset, kCommentField - 1, text);
}
void CId3Tag::SetYear(std::string_view text)
{
    SetText(kYearOffset, kYearField, text);
}
void CId3Tag::SetTrack(int number)
{
    // Only the low 8 bits are kept, so 300 is stored as 44 and -1 as 255.
    block_[kTrackOffset] = static_cast<uint8_t>(number);
}
void CId3Tag::SetGenre(int index)
{
    block_[kGenreOffset] = static_cast<uint8_t>(index & kGenreMask);
}

// Works on a copy so the stored block, which ReadId3v1 may have filled with unterminated fields,
// stays as read for RawBlock and WriteId3v1.
CId3Tag::Block CId3Tag::GetBlock() const
{
    Block b = block_;
    // Title's last byte is 3 + 30 - 1 = 32; artist, album and comment end at 62, 92 and 124. The
    // year gets no terminator.
    b[kTitleOffset + kTextField - 1] = 0;
    b[kArtistOffset + kTextField - 1] = 0;
    b[kAlbumOffset + kTextField - 1] = 0;
    b[kCommentOffset + kCommentField - 1] = 0;
    b[kZeroOffset] = 0;
    return b;
}

std::string CId3Tag::TextAt(size_t offset, size_t field) const
{
    const Block b = GetBlock();
    const auto* start = reinterpret_cast<const char*>(b.data() + offset);
    // strnlen bounds the scan by the field width, so a full four-digit year is returned whole
    // without running into the comment.
    return std::string(start, strnlen(start, field));
}

std::string CId3Tag::GetTitle() const
{
    return TextAt(kTitleOffset, kTextField);
}
std::string CId3Tag::GetArtist() const
{
    return TextAt(kArtistOffset, kTextField);
}
std::string CId3Tag::GetAlbum() const
{
    return TextAt(kAlbumOffset, kTextField);
}
std::string CId3Tag::GetComment() const
{
    return TextAt(kCommentOffset, kCommentField);
}
std::string CId3Tag::GetYear() const
{
    return TextAt(kYearOffset, kYearField);
}

const char* CId3Tag::GenreName(int index)
{
    return kGenres[index & kGenreMask];
}

int CId3Tag::FindGenre(std::string_view text)
{
    // Empty text returns -1 before any search. Otherwise the first index in table order for which
    // ContainsNoCase matches wins, so of several matching names the lowest index is returned.
    if (text.empty()) return -1;
    for (int i = 0; i < kSearchableGenres; ++i)
        if (CTokenScanner::ContainsNoCase(text, kGenres[i])) return i;
    return -1;
}

int CId3Tag::ReadId3v1(const std::string& path)
{
    // The tag is read into a local block and assigned only on success, so any failure leaves
    // block_ unchanged.
    int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    Block b{};
    // A file shorter than 128 bytes fails before any read, and the descriptor is closed on every
    // path before the result is checked.
    const bool ok = ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kBlockSize) &&
                    PreadAll(fd, b.data(), kBlockSize, st.st_size - static_cast<off_t>(kBlockSize));
    ::close(fd);
    if (!ok || std::memcmp(b.data(), "TAG", 3) != 0) return -1;
    block_ = b;
    return 0;
}

int CId3Tag::WriteId3v1(const std::string& path) const
{
    // Read-write, so one descriptor both checks for an existing tag and writes the new one.
    int fd = OpenRegular(path, O_RDWR);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
    {
        ::close(fd);
        return -1;
    }
    const off_t size = st.st_size;
    // at starts at the end (append) and moves back 128 bytes only when that spot begins with
    // "TAG". E.g. a 10,000-byte file ending in a tag is written at 9,872 and keeps its length,
    // while one without a tag grows to 10,128.
    off_t at = size;
    if (size >= static_cast<off_t>(kBlockSize))
    {
        uint8_t last[3];
        if (PreadAll(fd, last, sizeof last, size - static_cast<off_t>(kBlockSize)) &&
            std::memcmp(last, "TAG", 3) == 0)
            at = size - static_cast<off_t>(kBlockSize);
    }
    bool ok = PwriteAll(fd, block_.data(), kBlockSize, at);
    // A torn append must not leave a partial block that a reader could take for a tag.
    if (!ok && at == size && ::ftruncate(fd, size) != 0) ok = false;
    // An error reported by close also makes the call return -1.
    if (::close(fd) != 0) ok = false;
    return ok ? 0 : -1;
}

std::string TagPanelText(const CId3Tag& tag)
{
    // Artist comes before title, and the lines are joined by CR LF. The genre goes through
    // GenreName, so a raw byte above 127 still prints a table name.
    return "Artist: " + tag.GetArtist() + "\r\nTitle: " + tag.GetTitle() +
           "\r\nAlbum: " + tag.GetAlbum() + "\r\nGenre: " + tag.GetGenreName() +
           "\r\nComment: " + tag.GetComment() + "\r\nYear: " + tag.GetYear();
}

std::string TagPanelText(const std::optional<CId3Tag>& tag)
{
    return tag ? TagPanelText(*tag) : std::string(kNoId3DataText);
}

std::optional<CId3Tag> LoadFileTag(const std::string& path, const CAudioFile* mp4)
{
    // Metadata held by mp4 takes precedence whenever it has items; a null mp4 or one with none
    // falls back to the file's ID3v1 tag.
    if (mp4 && mp4->GetMetaCount() > 0) return mp4->GetMetaTag();
    CId3Tag tag;
    if (tag.ReadId3v1(path) == 0) return tag;
    return std::nullopt;
}
