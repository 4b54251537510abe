#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "desktop/MixerTypes.h"

// What the mixer says about the control that was found.
struct MixerControlInfo
{
    uint32_t controlId = 0;
    uint32_t controlType = 0;
    uint32_t flags = 0; // MIXERCONTROL_CONTROLF_UNIFORM, MIXERCONTROL_CONTROLF_MULTIPLE
    uint32_t items = 0; // list controls: the number of items
    std::string shortName;
    std::string name;
    long minimum = 0;
    long maximum = 0;
    uint32_t steps = 0;
};

// Finds one control of the sound card's mixer by line component type and control type, reads
// and writes its values, and reports changes made to it by anyone. The mixer is ALSA's simple
// mixer on a device name ("default" unless SetDevice says otherwise): a destination line is
// the playback side (speakers, headphones) or the capture side (wave in) of the card, its own
// element the master of that side ("Master", "Capture"); the source lines are the side's other
// elements, typed by their names. Values are kept relative to the control's minimum, so a
// fader's arithmetic always works from 0.
//
// One object binds one control and owns its mixer handle and the thread that waits on the
// mixer's poll descriptors. All calls come from one owner thread (the user-interface thread);
// the change notice alone runs on the mixer thread.
class CMixerBase
{
public:
    // Must not block: called on the mixer thread whenever the bound control's values changed,
    // here or in another program. The owner re-reads on its own thread (OnControlChange).
    using ChangeNotice = std::function<void()>;

    // An enumerated element holds one choice of its items: the values it reads as (1 at the
    // chosen item, 0 elsewhere) ...
    static void ListValuesForChoice(unsigned chosen, std::span<long> values);
    // ... and the choice that values write: the first item set; none when no item is.
    static std::optional<unsigned> ChoiceForListValues(std::span<const long> values);

    CMixerBase();
    virtual ~CMixerBase();
    CMixerBase(const CMixerBase&) = delete;
    CMixerBase& operator=(const CMixerBase&) = delete;

    // The ALSA control device to use; takes effect at the next Init.
    void SetDevice(std::string device) { device_ = std::move(device); }
    const std::string& Device() const { return device_; }
    // Set before Init; the notice is not called after CloseMixer returns.
    void SetChangeNotice(ChangeNotice notice) { notice_ = std::move(notice); }

    // Opens the mixer and binds the control; 1 bound, 0 not (the reason in Trace()).
    int Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType);
    // Prepares the value buffer for the control found; 1/0.
    int InitMXDetails();
    // Control values into Values() and back; each true on success.
    bool GetMXControlValue();
    bool SetMXControlValue();
    // Lets go of the mixer (also when the object goes).
    void CloseMixer();

    bool IsBound() const { return mixer_ != nullptr; }
    const MixerControlInfo& Control() const { return control_; }
    int LineChannels() const { return lineChannels_; }
    // The value buffer: (items when multiple, else 1) x channels, item-major, left first.
    std::vector<long>& Values() { return values_; }
    int DetailChannels() const { return detailChannels_; }
    const std::string& DestinationLineName() const { return destinationName_; }
    const std::string& SourceLineName() const { return sourceName_; }
    const std::string& ShortName() const { return shortName_; }
    // The last diagnostic text, operation name first (nothing shows it to the user).
    const std::string& Trace() const { return trace_; }

protected:
    void SetTrace(const std::string& operation, const std::string& text);

private:
    struct Handle;
    struct Binding;
    // The bound control to read or write, mutex_ held; nullptr (and the trace) when there is
    // none, or the card took it away.
    const Binding* LiveBinding(const char* operation);
    void NoticeLoop(int wakeFd);
    void StopNotices();

    std::string device_ = "default";
    ChangeNotice notice_;
    std::mutex mutex_;      // the mixer handle is not thread-safe: every ALSA call holds this
    void* mixer_ = nullptr; // snd_mixer_t*
    std::unique_ptr<Binding> binding_;
    MixerControlInfo control_;
    int lineChannels_ = 0;
    int detailChannels_ = 0;
    std::vector<long> values_;
    std::string destinationName_, sourceName_, shortName_;
    std::string trace_;
    std::thread noticeThread_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> changed_{false};
};
