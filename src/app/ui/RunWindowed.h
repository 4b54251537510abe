#pragma once
#include <string>

class CSingleInstance;

// The program with its windows: a Qt application around the main window. The caller has
// already become the first instance; forwarded command lines reach the window's controller.
int RunWindowed(int argc, char** argv, const std::string& commandLine, CSingleInstance& instance);
