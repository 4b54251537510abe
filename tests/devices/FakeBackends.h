/*
 * Wraps another audio backend and forwards every call to it, counting device-count asks and making
 * one chosen Unprepare report failure. OpenOutput and OpenInput wrap each successfully opened
 * device in Out or In. These forward every call to the inner device, but send Unprepare through
 * the shared Fails counter. Output and input devices share one counter, so failUnprepareAt counts
 * their successful Unprepare calls together. The wrappers keep a reference to the backend, which
 * must therefore outlive them.
 */
#pragma once
#include "devices/WaveDevice.h"

#include <atomic>
#include <memory>

// Wraps another backend, counts the device asks and makes one chosen Unprepare fail, so that
// the engines' device-error paths can be seen.
class CFaultyBackend : public IAudioBackend
{
public:
    explicit CFaultyBackend(std::shared_ptr<IAudioBackend> inner) : inner_(std::move(inner)) {}

    // Incremented by both OutputDeviceCount and InputDeviceCount.
    std::atomic<int> asks{0};
    std::atomic<int> unprepares{0};
    std::atomic<int> failUnprepareAt{-1}; // 1-based call number, -1 never
    // The code returned in place of success on the chosen Unprepare.
    int failCode = wavecode::kInvalidHandle;

    std::string Name() const override { return "faulty " + inner_->Name(); }
    int OutputDeviceCount() override
    {
        ++asks;
        return inner_->OutputDeviceCount();
    }
    int InputDeviceCount() override
    {
        ++asks;
        return inner_->InputDeviceCount();
    }
    int OutputCaps() override { return inner_->OutputCaps(); }
    int InputCaps() override { return inner_->InputCaps(); }
    int OpenOutput(const PcmFormat& f, CAutoResetEvent* e,
                   std::unique_ptr<IWaveOutDevice>& d) override
    {
        std::unique_ptr<IWaveOutDevice> inner;
        const int rc = inner_->OpenOutput(f, e, inner);
        // The wrapper is made only when the inner open succeeded; otherwise d is left as it was
        // and the inner code is returned.
        if (rc == 0) d = std::make_unique<Out>(std::move(inner), *this);
        return rc;
    }
    int OpenInput(const PcmFormat& f, CAutoResetEvent* e,
                  std::unique_ptr<IWaveInDevice>& d) override
    {
        std::unique_ptr<IWaveInDevice> inner;
        const int rc = inner_->OpenInput(f, e, inner);
        if (rc == 0) d = std::make_unique<In>(std::move(inner), *this);
        return rc;
    }

private:
    // Only successful Unprepare calls reach this counter. It starts at 0 and is compared after
    // incrementing, so a failUnprepareAt of 3 fails exactly the third one, and -1 never matches.
    bool Fails() { return ++unprepares == failUnprepareAt; }

    class Out : public IWaveOutDevice
    {
    public:
        Out(std::unique_ptr<IWaveOutDevice> d, CFaultyBackend& owner)
            : d_(std::move(d)), owner_(owner)
        {
        }
        int Prepare(WaveHeader& h) override { return d_->Prepare(h); }
        int Unprepare(WaveHeader& h) override
        {
            const int rc = d_->Unprepare(h);
            // This reads as (rc == 0 && Fails()) ? failCode : rc. An inner failure is returned
            // unchanged and not counted.
            return rc == 0 && owner_.Fails() ? owner_.failCode : rc;
        }
        int Write(WaveHeader& h) override { return d_->Write(h); }
        int Pause() override { return d_->Pause(); }
        int Restart() override { return d_->Restart(); }
        int Reset() override { return d_->Reset(); }
        int Close() override { return d_->Close(); }

    private:
        std::unique_ptr<IWaveOutDevice> d_;
        CFaultyBackend& owner_;
    };
    class In : public IWaveInDevice
    {
    public:
        In(std::unique_ptr<IWaveInDevice> d, CFaultyBackend& owner)
            : d_(std::move(d)), owner_(owner)
        {
        }
        int Prepare(WaveHeader& h) override { return d_->Prepare(h); }
        int Unprepare(WaveHeader& h) override
        {
            const int rc = d_->Unprepare(h);
            // Input devices share the same counter as output devices.
            return rc == 0 && owner_.Fails() ? owner_.failCode : rc;
        }
        int AddBuffer(WaveHeader& h) override { return d_->AddBuffer(h); }
        int Start() override { return d_->Start(); }
        int Stop() override { return d_->Stop(); }
        int Reset() override { return d_->Reset(); }
        int Close() override { return d_->Close(); }

    private:
        std::unique_ptr<IWaveInDevice> d_;
        CFaultyBackend& owner_;
    };

    std::shared_ptr<IAudioBackend> inner_;
};
