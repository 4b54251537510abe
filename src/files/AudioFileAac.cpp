// AAC and MP4 side of CAudioFile: placeholder until the FAAD2-based reader lands.
#include "files/AudioFile.h"

struct AacState
{
};
void AacStateDeleter::operator()(AacState* s) const { delete s; }

int CAudioFile::AacOpen() { return 1; }
int CAudioFile::Mp4Open() { return 1; }
void CAudioFile::AacClose() {}
uint32_t CAudioFile::AacReadSamples16(int16_t*, uint32_t) { return 0; }
uint32_t CAudioFile::AacReadFrames32(uint32_t*, uint32_t) { return 0; }
void CAudioFile::AacSeek(uint32_t) {}
