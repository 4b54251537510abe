#pragma once

// The one rule of the windows: only the GUI thread touches a widget. Every window entry point
// that a wrong thread could reach (message sinks, view callbacks, repaint and render calls)
// starts with RequireGuiThread, so that a path that breaks the rule is caught where it enters,
// not later as a recursive repaint or a crash.
//
// Any thread. On the GUI thread it does nothing; elsewhere it calls the violation handler with
// where. Without a handler a debug build stops there (Q_ASSERT_X); a release build writes one
// warning line per place.
void RequireGuiThread(const char* where);

// Tests install a handler that fails the running test instead; nullptr restores the default.
using GuiThreadViolationHandler = void (*)(const char* where);
void SetGuiThreadViolationHandler(GuiThreadViolationHandler handler);
