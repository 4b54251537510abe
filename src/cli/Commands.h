#pragma once
#include <string>
#include <vector>

// One function per tessaro-cli command; args excludes the program and command names.
// Each returns the process exit code.
using CliArgs = std::vector<std::string>;

int CmdInfo(const CliArgs& args);
int CmdConvert(const CliArgs& args);
int CmdResample(const CliArgs& args);
int CmdBatch(const CliArgs& args);
int CmdDevices(const CliArgs& args);
int CmdTag(const CliArgs& args);
int CmdWriteTone(const CliArgs& args);
int CmdPostEq(const CliArgs& args);
int CmdEqProfile(const CliArgs& args);
int CmdPlay(const CliArgs& args);
int CmdRecord(const CliArgs& args);
int CmdPitch(const CliArgs& args);
int CmdTempo(const CliArgs& args);
int CmdReverse(const CliArgs& args);
int CmdTaper(const CliArgs& args);
int CmdExcerpt(const CliArgs& args);
int CmdExtract(const CliArgs& args);
