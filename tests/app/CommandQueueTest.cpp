/*
 * Tests the controller's cross-thread command path: Invoke from another thread runs its work on
 * the owner thread while the owner pumps; PostCommand queues a command until DeliverPending; and
 * an Invoke whose time limit passes is withdrawn, so its work never runs later.
 */
#include "ControllerRig.h"

#include "core/CommandIds.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CommandQueueTest, OtherThreadsRunOperationsOnTheOwnersThreadAndWait)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 60);
    rig.c->Open();
    rig.c->ChangeFile(a);
    std::thread::id ranOn;
    std::atomic<bool> invoked{false};
    std::thread remote(
        [&]
        {
            // Takes the remote command lock as a remote client does before it calls Invoke.
            std::lock_guard lock(rig.c->RemoteCommandLock());
            invoked = rig.c->Invoke(
                [&]
                {
                    ranOn = std::this_thread::get_id();
                    rig.c->OnPlay();
                });
        });
    // The test thread acts as the owner: PumpUntil delivers pending work until the remote thread's
    // Invoke has returned true.
    ASSERT_TRUE(rig.PumpUntil([&] { return invoked.load(); }));
    remote.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);

    // Posted commands wait for the owner.
    rig.c->PostCommand(cmd::kStop, 0);
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);
    // DeliverPending reports how many queued items it ran: here the single stop.
    EXPECT_EQ(rig.c->DeliverPending(), 1);
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
}

TEST(CommandQueueTest, AnInvokeTheOwnerNeverTakesIsWithdrawn)
{
    ControllerRig rig;
    rig.c->Open();
    bool ran = false;
    bool result = true;
    std::thread remote(
        [&] { result = rig.c->Invoke([&] { ran = true; }, std::chrono::milliseconds(50)); });
    remote.join();
    EXPECT_FALSE(result);
    // Pumping after the withdrawal must find nothing left to run.
    rig.c->DeliverPending();
    EXPECT_FALSE(ran) << "a withdrawn call must not run after its caller has gone";
}
