#pragma once
// The main window on the file audio backend in a private folder, as the window tests use it.
#include "ControllerRig.h"
#include "TempDir.h"
#include "app/ui/MainWindow.h"
#include "devices/FileBackend.h"
#include "display/ui/GuiThread.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A main window on the file audio backend in a private folder.
struct WindowRig
{
    // in: the input device's source (silence when empty); faults: what the input device
    // plays out (stalls, lost frames).
    explicit WindowRig(const std::string& config = "", const std::string& eqFolder = "",
                       double speed = 50.0, std::vector<FileInputFault> faults = {},
                       const std::string& in = "")
    {
        ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
        CMainController::Options o;
        o.settingsFolder = config.empty() ? dir.File("config") : config;
        // The equalizer window opens with the main window and keeps its profiles here.
        o.equalizerFolder = eqFolder.empty() ? dir.File("eq") + "/" : eqFolder;
        auto backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), in, speed);
        backend->SetInputFaults(std::move(faults));
        o.backend = backend;
        o.cpuSpeedFigure = 1000;
        w = std::make_unique<CMainWindow>(o);
        w->SetErrorDialogsModeless(true);
        w->Open();
    }
    std::string Wave(const std::string& name, double seconds)
    {
        const int rate = 8000;
        return SaveWave(dir.File(name), 2, rate, 16,
                        ToneFrames(static_cast<uint32_t>(seconds * rate), rate));
    }
    void Click(int id) { QTest::mouseClick(w->Control(id), Qt::LeftButton); }

    CTempDir dir;
    std::unique_ptr<CMainWindow> w;
};
// Runs fn on the modal dialog of type D once it is open (the click that opens it waits in
// exec() meanwhile); fn closes it.
template <class D> void WhenModal(std::function<void(D&)> fn)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, fn]
                     {
                         auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
                         if (!d) return;
                         poll->stop();
                         poll->deleteLater();
                         fn(*d);
                     });
    poll->start();
}
} // namespace

// Every call of a window entry point from a thread other than the GUI thread, while it lives.
class GuiThreadViolations
{
public:
    GuiThreadViolations()
    {
        Places().clear();
        SetGuiThreadViolationHandler(
            [](const char* where)
            {
                std::lock_guard lock(Mutex());
                Places().push_back(where);
            });
    }
    ~GuiThreadViolations() { SetGuiThreadViolationHandler(nullptr); }
    std::vector<std::string> Seen() const
    {
        std::lock_guard lock(Mutex());
        return Places();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Places()
    {
        static std::vector<std::string> places;
        return places;
    }
};
