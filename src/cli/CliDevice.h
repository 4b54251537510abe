#pragma once
#include "cli/Commands.h"

class IAudioBackend;

// "--device NAME" of play and record: chooses the output (or input) device by name. A name
// the sound system does not offer now is said once on standard error, and the default device
// is used. Main thread.
void ChooseDeviceOption(IAudioBackend& backend, const CliArgs& args, bool output);
