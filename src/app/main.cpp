// tessaro: the program. Until the windows exist it runs without any (see HeadlessRun.h).
#include "app/HeadlessRun.h"

int main(int argc, char** argv) { return RunHeadlessProgram(argc, argv); }
