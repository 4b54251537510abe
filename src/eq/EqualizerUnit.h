#pragma once
#include "core/MessageSink.h"
#include "display/LevelMeterModel.h"
#include "eq/Compressor.h"
#include "eq/EqFilterBank.h"
#include "eq/EqProfile.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// What the equalizer window does for the unit, always on the thread that works the controls.
// Every method has a do-nothing default, so a run without a window (post-equalization from the
// command line, tests) passes none. The audio thread never calls a view: what it produces (the
// master slider's position, the output meters) it publishes in the unit for the window to pull.
class IEqualizerView
{
public:
    virtual ~IEqualizerView() = default;
    // Controls' thread: shows a status text in the caption.
    virtual void ShowStatus(const std::string& /*text*/) {}
    // Controls' thread: flashes the window once (after a save).
    virtual void Flash() {}
    // Controls' thread: the controls must be set again from GetControlPositions() and the
    // band sliders enabled by IsBandEnabled() (after a load, edit, reset or rate change).
    virtual void ControlsChanged() {}
};

// Slider positions (0..100, 0 at the top) and button states that show a record.
struct EqControlPositions
{
    int bandCount = 0;
    std::array<int, EqProfile::kMaxBands> band{};
    int master = 0;
    int compGain = 0;
    int compDepth = 0;
    int attack = 0;
    int release = 0;
    int peakLevel = 0;
    bool limiter = false;
    bool compressor = false;
    bool eq = false;
};

// The sliders beside the bands, by what they set.
enum class EqDial
{
    Master,
    CompGain,
    CompDepth,
    Attack,
    Release,
    PeakLevel
};

// The equalizer unit's engine: two filter banks and two compressors behind one lock, the
// output stage with the hard limiter, the controls of the equalizer window and its profiles.
// The window (a Qt tool window) only renders what this class computes.
class CEqualizerUnit
{
public:
    static constexpr int kBlockLength = 1024;
    static constexpr int kDefaultSampleRate = 44100;
    // How long a band move waits for the unit lock: briefly while the thumb is dragged, longer
    // when the drag ends, so that the final position is not lost.
    static constexpr std::chrono::milliseconds kBandDragWait{20};
    static constexpr std::chrono::milliseconds kBandSettleWait{100};
    static constexpr int kNoMasterPosition = -1;
    // LoadProfile results besides 0.
    static constexpr int kLoadCannotOpen = 1;
    static constexpr int kLoadBusy = 2;
    static constexpr int kLoadBadRecord = 3;

    // Designs both banks for 44100 Hz and sizes the compressors for blocks of kBlockLength.
    // profileFolder ends in '/'; it is created when a profile is first saved.
    explicit CEqualizerUnit(std::string profileFolder = "", IMessageSink* sink = nullptr);
    CEqualizerUnit(const CEqualizerUnit&) = delete;
    CEqualizerUnit& operator=(const CEqualizerUnit&) = delete;

    // Controls' thread, any time: returns once a call into the previous view has ended, so
    // the previous view may be destroyed afterwards. nullptr detaches.
    void SetView(IEqualizerView* view);
    void SetMessageSink(IMessageSink* sink) { sink_ = sink; }

    // ---- audio interface ----
    // The frames of one processing call.
    int GetBlockLength() const { return kBlockLength; }
    // Main or post-equalization thread, before blocks flow: rebuilds both filters for the
    // rate and clears the compressors' delay lines and the filter histories.
    void SetSampleRate(int rate);
    int GetSampleRate() const { return sampleRate_; }
    // Zeroes both filters' histories (start of playback, after a seek, before a file).
    void ResetFilterHistory();
    // Audio worker thread: each processes exactly one block of kBlockLength frames in place
    // (interleaved for stereo; 8-bit unsigned with 128 as silence). Waits at most 100 ms for
    // the unit lock and passes the block unchanged without it. Never allocates.
    void ProcessStereo16(int16_t* frames);
    void ProcessMono16(int16_t* samples);
    void ProcessStereo8(uint8_t* frames);
    void ProcessMono8(uint8_t* samples);

    // ---- what the chain publishes (any thread, never blocks) ----
    // The master slider's position the last processed block left (the limiter lowers it),
    // once: kNoMasterPosition until another block has been processed.
    int TakeMasterSliderPosition();
    // The two output level meters (0 left, 1 right), fed while SetOutputMetersShown(true).
    // They live as long as the unit; a window shows them and ticks their needles.
    CLevelMeterModel& OutputMeter(int channel) { return outputMeters_[channel == 0 ? 0 : 1]; }
    void SetOutputMetersShown(bool shown) { metersShown_.store(shown, std::memory_order_relaxed); }
    bool OutputMetersShown() const { return metersShown_.load(std::memory_order_relaxed); }

    // ---- controls (user-interface thread) ----
    // Moves a band and redesigns the filters while audio flows; waits at most lockWait for
    // the unit lock and changes nothing without it (false).
    bool SetBandPosition(int band, int position,
                         std::chrono::milliseconds lockWait = kBandSettleWait);
    // The band's frequency and gain as status text, nothing changed (pointer over a slider).
    void ShowBandStatus(int band);
    void SetMasterGainPosition(int position);
    void SetCompGainPosition(int position);
    void SetCompDepthPosition(int position);
    void SetAttackPosition(int position);
    void SetReleasePosition(int position);
    void SetPeakLevelPosition(int position);
    // Sets a dial's value back to that of a new record, exactly (the slider's positions may
    // fall beside it).
    void SetDialToDefault(EqDial dial);
    void SetLimiterEnabled(bool on);
    void SetCompressorEnabled(bool on);
    void SetEqEnabled(bool on);

    // A/B: while bypassed the live path leaves the unit out and its audio passes as it came.
    // Files it post-equalizes are processed as ever. Coming back, the filters and
    // compressors start from silence rather than from the audio of before the bypass.
    void SetBypass(bool on);
    bool IsBypassed() const { return bypass_.load(std::memory_order_relaxed); }

    // True while the controls hold settings other than those last loaded or saved.
    bool IsModified() const;

    // The magnitude of the equalizer filter as designed, in dB, at each frequency in Hz (for
    // the window's response curve). Empty when the unit lock is not obtained at once.
    std::vector<double> ResponseDb(std::span<const double> hz) const;

    EqControlPositions GetControlPositions() const;
    // A band slider is enabled while its band lies below half the sample rate.
    bool IsBandEnabled(int band) const;
    // A copy of the master (left) record, safe while audio flows.
    EqProfile GetProfile() const;
    // A copy of the right bank's record.
    EqProfile GetRightProfile() const;
    const CEqFilterBank& LeftBank() const { return left_; }
    const CEqFilterBank& RightBank() const { return right_; }
    const CCompressor& LeftCompressor() const { return leftComp_; }

    // ---- profiles (user-interface thread) ----
    const std::string& GetProfileFolder() const { return folder_; }
    // Fills the profile list from the folder and loads the first entry; on a first start
    // (no profile at all) creates and saves "Flat" from the current record.
    void InitProfiles();
    const std::vector<std::string>& GetProfileNames() const { return names_; }
    std::string GetSelectedProfileName() const;
    // Selects the entry equal to name (case-sensitive) and loads it; nothing without one.
    void SelectProfileByName(const std::string& name);
    // The list selection changed to entry index: loads it and reports a failure.
    void OnProfileSelected(int index);
    // Loads the profile of that name from the folder: 0, kLoadCannotOpen, kLoadBusy or
    // kLoadBadRecord (the reason is then in GetLoadProblem()).
    int LoadProfile(const std::string& name);
    // The same for a file anywhere.
    int LoadProfileFile(const std::string& path);
    const std::string& GetLoadProblem() const { return loadProblem_; }
    // Saves the record under the selected name; false (and a message) when the file cannot
    // be written, false without a message when nothing is selected.
    bool SaveProfile();
    // A name typed into the New dialog: adds, selects and saves it. False when the text is
    // too short or the save fails.
    bool NewProfile(const std::string& typed);
    // All bands to 0 dB.
    bool ResetBands();
    // The editor's OK with its edited copy of the record: frequencies and range.
    bool ApplyEdit(const EqProfile& edited);

private:
    template <typename Sample, bool kStereo> void ProcessBlock(Sample* data);
    void RedesignLeftCopyRight();
    void Status(const std::string& text);
    void Message(const std::string& text);
    void Flash();
    void ControlsChanged();
    // Stores a dial's value (both banks; the master in the left one) and shows the status.
    void SetDial(EqDial dial, double value, const std::string& status);
    // The record as it is now is the one on disk.
    void MarkClean();

    CEqFilterBank left_;
    CEqFilterBank right_;
    CCompressor leftComp_;
    CCompressor rightComp_;
    mutable std::timed_mutex lock_;
    int sampleRate_ = kDefaultSampleRate;

    std::string folder_;
    IMessageSink* sink_ = nullptr;
    // Held while the view is called, so that SetView can wait for a call in progress.
    // Recursive: a view may work a control of the unit from inside its callback.
    std::recursive_mutex viewMutex_;
    IEqualizerView* view_ = nullptr;
    std::array<CLevelMeterModel, 2> outputMeters_;
    std::atomic<bool> metersShown_{false};
    std::atomic<int> masterPosition_{kNoMasterPosition};
    std::atomic<bool> bypass_{false};
    EqProfile clean_;                     // as last loaded or saved
    std::atomic<double> userMaster_{1.0}; // the master gain as the user last set it
    std::vector<std::string> names_;
    int selected_ = -1;
    std::string loadProblem_;
};

inline constexpr const char* kEqMessageCaption = "Tessaro";
