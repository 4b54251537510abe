#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CAudioFile;

// One ID3v1.1 block (the 128 bytes at the end of an MP3 file), kept exactly as laid out in
// the file: "TAG", title 30, artist 30, album 30, year 4, comment 28, 0, track, genre.
class CId3Tag
{
public:
    static constexpr size_t kBlockSize = 128;
    static constexpr size_t kTitleOffset = 3;
    static constexpr size_t kArtistOffset = 33;
    static constexpr size_t kAlbumOffset = 63;
    static constexpr size_t kYearOffset = 93;
    static constexpr size_t kCommentOffset = 97;
    static constexpr size_t kZeroOffset = 125;
    static constexpr size_t kTrackOffset = 126;
    static constexpr size_t kGenreOffset = 127;
    static constexpr size_t kTextField = 30;
    static constexpr size_t kYearField = 4;
    static constexpr size_t kCommentField = 28;
    static constexpr int kGenreCount = 129;

    using Block = std::array<uint8_t, kBlockSize>;

    CId3Tag() { Clear(); }

    // Zeroes the block and writes "TAG" and the 0 that marks the 1.1 form.
    void Clear();
    void SetTitle(std::string_view text);
    void SetArtist(std::string_view text);
    void SetAlbum(std::string_view text);
    void SetComment(std::string_view text);
    void SetYear(std::string_view text);
    void SetTrack(int number);
    void SetGenre(int index);

    // A copy of the block in which every text field is terminated (the last byte of title,
    // artist and album and bytes 124 and 125 are 0).
    Block GetBlock() const;
    // The stored block exactly as it would be written.
    const Block& RawBlock() const { return block_; }

    // Field values as the main window shows them (read from GetBlock()).
    std::string GetTitle() const;
    std::string GetArtist() const;
    std::string GetAlbum() const;
    std::string GetComment() const;
    std::string GetYear() const; // the 4 year bytes up to the first 0
    int GetTrack() const { return block_[kTrackOffset]; }
    int GetGenre() const { return block_[kGenreOffset]; }
    std::string GetGenreName() const { return GenreName(block_[kGenreOffset]); }

    // The genre table entry for index & 0x7F.
    static const char* GenreName(int index);
    // The first of the genres 0..127 whose name contains text (case-insensitive), or -1.
    static int FindGenre(std::string_view text);

    // 0 when the last 128 bytes of the file begin with "TAG" (they become the record);
    // -1 otherwise, leaving the record as it was.
    int ReadId3v1(const std::string& path);
    // Writes the block over an existing tag at the end of the file, or appends it.
    // 0, or -1 when the file cannot be opened for update or the write fails (the file is
    // then left at its former length).
    int WriteId3v1(const std::string& path) const;

private:
    void SetText(size_t offset, size_t maxChars, std::string_view text);
    std::string TextAt(size_t offset, size_t field) const;

    Block block_{};
};

// What the main window's tag panel shows for a file without a tag.
inline constexpr const char* kNoId3DataText = "    No ID3 Data";

// The panel text of a tag: "Artist: …\r\nTitle: …\r\nAlbum: …\r\nGenre: …\r\nComment: …\r\nYear:
// …".
std::string TagPanelText(const CId3Tag& tag);
// The same for a file's tag, or kNoId3DataText when it has none.
std::string TagPanelText(const std::optional<CId3Tag>& tag);

// The tag a file carries: its ID3v1 tag, replaced by the MP4 metadata or Vorbis comments when
// mp4 (the object that opened the file, open or closed since; may be null) holds such items.
// Nothing when the file has neither.
std::optional<CId3Tag> LoadFileTag(const std::string& path, const CAudioFile* mp4);
