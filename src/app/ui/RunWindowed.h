#pragma once
#include <string>

class CMainWindow;
class CSingleInstance;

// SIGINT and SIGTERM end the program on the window's one way out: the handler only sets a
// flag, and a timer on the GUI thread (a child of window) turns it into the exit.
void ExitOnSignals(CMainWindow& window);

// The program with its windows: a Qt application around the main window. The caller has
// already become the first instance; forwarded command lines reach the window's controller.
int RunWindowed(int argc, char** argv, const std::string& commandLine, CSingleInstance& instance);
