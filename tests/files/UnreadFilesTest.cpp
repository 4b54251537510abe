// Files that hold no audio this program reads are refused, whatever they are named: bytes with
// a stray frame sync in them.
#include "files/AudioFile.h"

#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

TEST(UnreadFilesTest, ALoneFrameSyncIsNoAudio)
{
    CTempDir dir;
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(20000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng() | 0x01); // never a 0x00 byte: no accidental padding
    for (size_t i = 0; i + 1 < noise.size(); ++i)
        if (noise[i] == 0xFF) noise[i] = 0xFE; // no sync but the one placed below
    std::vector<uint8_t> withSync = noise;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x40}; // MPEG-1 Layer III, 128 kbps, 44.1 kHz
    std::copy(header, header + 4, withSync.begin() + 5000);
    std::vector<uint8_t> twoHeaders = withSync; // a second header, but not a frame later
    std::copy(header, header + 4, twoHeaders.begin() + 5000 + 300);
    std::string text = "Notes for the session.\nBring cables.\n";
    std::vector<uint8_t> textWithSync(text.begin(), text.end());
    textWithSync.insert(textWithSync.end(), header, header + 4);
    textWithSync.insert(textWithSync.end(), text.begin(), text.end());
    const uint8_t adts[7] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    std::vector<uint8_t> noiseWithAdts = noise;
    std::copy(adts, adts + 7, noiseWithAdts.begin() + 3000);

    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {{"random bytes with one sync pair", withSync},
                {"random bytes with two unrelated headers", twoHeaders},
                {"text with a sync pair", textWithSync},
                {"random bytes with one ADTS sync", noiseWithAdts}};
    for (const auto& row : rows)
    {
        for (const char* extension : {".mp3", ".wav", ".aac", ".dat"})
        {
            SCOPED_TRACE(std::string(row.name) + " as " + extension);
            const std::string path = dir.File(std::string("junk") + extension);
            CWaveBuilder().Bytes(row.bytes).Save(path);
            CAudioFile f;
            EXPECT_NE(f.Open(path, MODE_WAVE_READ), OPEN_OK);
            EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
        }
    }
}
