#pragma once
#include "app/HeadlessRun.h"
#include "app/ui/MprisService.h"

#include <memory>

class QCoreApplication;
class QThread;

// The desktop's media controls for a run without windows: a Qt core application for the bus
// (when none exists yet) and a thread of its own whose event loop runs the service's calls,
// since the controller's thread runs the headless loop rather than Qt's. Made and detached on
// the controller's thread; without a session bus it says so in one line and does nothing.
class CMprisHeadlessHost : public IHeadlessCompanion
{
public:
    CMprisHeadlessHost(CMainController& controller, CMprisService::Hooks hooks);
    ~CMprisHeadlessHost() override;
    CMprisHeadlessHost(const CMprisHeadlessHost&) = delete;
    CMprisHeadlessHost& operator=(const CMprisHeadlessHost&) = delete;

    void Detach() override;
    void Stop() override;

    // The HeadlessCompanionStart that main hands to RunHeadlessProgram.
    static std::unique_ptr<IHeadlessCompanion> Start(CMainController& controller,
                                                     CControllerRemoteTarget& target);

private:
    std::unique_ptr<QCoreApplication> app_;
    QThread* thread_ = nullptr;
    CMprisService* service_ = nullptr;
};
