/*
 * Checks CSoundPlayer against the file backend, which writes whatever it plays into a wave file
 * that the test reads back. A waiting Play must put every source byte on the device. Stop must end
 * both a background and a waiting Play. An unopenable file must be refused in both modes. The
 * helpers write a stereo 16-bit counting source and pull the data bytes out of a wave file.
 */
#include "devices/SoundPlayer.h"

#include "TempDir.h"
#include "WaveFixture.h"
#include "devices/FileBackend.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
void WriteCounting(const std::string& path, uint32_t frames)
{
    const std::vector<uint8_t> data = CountingFrames(frames);
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", data).Save(path);
}

std::vector<uint8_t> DataOf(const std::string& path)
{
    CAudioFile f;
    if (f.Open(path, MODE_WAVE_READ) != 0) return {};
    // Four bytes per unit of GetLength, matching the stereo 16-bit files these tests write; the
    // resize then trims the vector to what ReadBytes actually delivered.
    std::vector<uint8_t> bytes(static_cast<size_t>(f.GetLength()) * 4);
    bytes.resize(f.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}
} // namespace

TEST(SoundPlayerTest, WaitingPlayPutsTheWholeFileOnTheDevice)
{
    CTempDir dir;
    const uint32_t frames = 22050;
    WriteCounting(dir.File("in.wav"), frames);
    auto backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    {
        CSoundPlayer player(backend);
        EXPECT_EQ(player.Play(dir.File("in.wav"), true), 0);
        EXPECT_FALSE(player.IsPlaying());
    }
    const std::vector<uint8_t> in = DataOf(dir.File("in.wav"));
    const std::vector<uint8_t> out = DataOf(dir.File("out.wav"));
    // out is allowed to be longer than in, so only its leading bytes are compared with the source.
    ASSERT_GE(out.size(), in.size());
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
}

TEST(SoundPlayerTest, StopEndsBothKindsOfPlay)
{
    CTempDir dir;
    WriteCounting(dir.File("long.wav"), 44100 * 20);
    // At speed 1.0 the 20-second file does not end on its own within the test, so the 5-second
    // bound further down holds only if Stop really cuts the waiting Play short.
    auto backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 1.0);
    CSoundPlayer player(backend);

    // In the background: Play returns at once and the sound goes on until Stop.
    ASSERT_EQ(player.Play(dir.File("long.wav"), false), 0);
    EXPECT_TRUE(player.IsPlaying());
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());

    // Waiting: a Stop from another thread lets the 20-second Play return early.
    const auto started = std::chrono::steady_clock::now();
    std::thread stopper(
        [&player]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            player.Stop();
        });
    EXPECT_EQ(player.Play(dir.File("long.wav"), true), 0);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(player.IsPlaying());
}

TEST(SoundPlayerTest, AFileThatWillNotOpenPlaysNothing)
{
    CTempDir dir;
    auto backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    CSoundPlayer player(backend);
    EXPECT_NE(player.Play(dir.File("missing.wav"), true), 0);
    EXPECT_NE(player.Play(dir.File("missing.wav"), false), 0);
    EXPECT_FALSE(player.IsPlaying());
}
