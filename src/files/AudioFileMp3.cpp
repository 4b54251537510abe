// MP3 side of CAudioFile: placeholder until the LAME-based reader and writer land.
#include "files/AudioFile.h"

struct Mp3State
{
};
void Mp3StateDeleter::operator()(Mp3State* s) const { delete s; }

int CAudioFile::OpenMp3Count() { return 0; }
Mp3StreamRecord CAudioFile::GetMp3Info() const { return mp3_; }
int CAudioFile::Mp3OpenRead() { return 5; }
int CAudioFile::Mp3OpenWrite() { return 3; }
void CAudioFile::Mp3Close() {}
uint32_t CAudioFile::Mp3ReadFrames32(uint32_t*, uint32_t) { return 0; }
uint32_t CAudioFile::Mp3ReadSamples16(int16_t*, uint32_t) { return 0; }
void CAudioFile::Mp3Seek(uint32_t) {}
uint32_t CAudioFile::Mp3WriteFrames32(const uint32_t*, uint32_t) { return 0; }
uint32_t CAudioFile::Mp3WriteSamples16(const int16_t*, uint32_t) { return 0; }
