/*
 * Binds one ALSA simple mixer element to a mixer control described by destination, source and
 * control type codes. Init opens the mixer, picks the element, fills control_ and a Binding, then
 * registers an element callback and starts a thread that waits for change events.
 * GetMXControlValue and SetMXControlValue copy values between values_ and the element, and every
 * access to the mixer handle or binding takes mutex_. CloseMixer stops the thread before it closes
 * the handle, and Init always starts by calling it.
 */
#include "desktop/MixerBase.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

using namespace MixerTypes;

namespace
{
// Any non-empty value other than "0" leaves ALSA's own error output on.
bool Verbose()
{
    const char* v = std::getenv("TESSARO_AUDIO_DEBUG");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// ALSA's plug-ins print to stderr when there is no card or no server; that says nothing to
// the user, whose slider is simply disabled.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

enum class Side
{
    None,
    Playback,
    Capture
};

Side SideOf(uint32_t destinationType)
{
    // Any other destination gives None, so Init collects no elements and fails with "not found".
    switch (destinationType)
    {
    case MIXERLINE_COMPONENTTYPE_DST_SPEAKERS:
    case MIXERLINE_COMPONENTTYPE_DST_HEADPHONES:
        return Side::Playback;
    case MIXERLINE_COMPONENTTYPE_DST_WAVEIN:
        return Side::Capture;
    default:
        return Side::None;
    }
}

// The elements that stand for a destination line itself, in order of preference.
std::vector<std::string> DestinationElements(uint32_t destinationType)
{
    // isOwn and the preference loop compare these names exactly, case included.
    switch (destinationType)
    {
    case MIXERLINE_COMPONENTTYPE_DST_SPEAKERS:
        return {"Master", "Speaker", "Front", "PCM"};
    case MIXERLINE_COMPONENTTYPE_DST_HEADPHONES:
        return {"Headphone"};
    case MIXERLINE_COMPONENTTYPE_DST_WAVEIN:
        return {"Capture", "ADC"};
    default:
        return {};
    }
}

bool OnSide(snd_mixer_elem_t* e, Side side)
{
    // Inactive elements never count; an active element counts for a side if it has a volume, a
    // switch or an enumeration on that side.
    if (!snd_mixer_selem_is_active(e)) return false;
    if (side == Side::Playback)
        return snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e) ||
               snd_mixer_selem_is_enum_playback(e);
    return snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e) ||
           snd_mixer_selem_is_enum_capture(e);
}

bool HasControl(snd_mixer_elem_t* e, Side side, uint32_t controlClass)
{
    const bool playback = side == Side::Playback;
    if (controlClass == MIXERCONTROL_CT_CLASS_FADER)
        return playback ? snd_mixer_selem_has_playback_volume(e)
                        : snd_mixer_selem_has_capture_volume(e);
    if (controlClass == MIXERCONTROL_CT_CLASS_SWITCH)
        return playback ? snd_mixer_selem_has_playback_switch(e)
                        : snd_mixer_selem_has_capture_switch(e);
    // Classes other than fader and switch accept any enumerated element, whatever its side.
    return snd_mixer_selem_is_enumerated(e);
}

enum class Kind
{
    Volume,
    Switch,
    List
};
} // namespace

// Holds what the get and set calls need; removed is set by the ALSA callback when the element
// disappears, and channels is filled by InitMXDetails.
struct CMixerBase::Binding
{
    snd_mixer_elem_t* elem = nullptr;
    Side side = Side::Playback;
    Kind kind = Kind::Volume;
    bool invert = false; // a mute control is the element's switch turned round
    bool removed = false;
    std::vector<snd_mixer_selem_channel_id_t> channels;
};

CMixerBase::CMixerBase() = default;

CMixerBase::~CMixerBase()
{
    CloseMixer();
}

void CMixerBase::SetTrace(const std::string& operation, const std::string& text)
{
    trace_ = operation + ": " + text;
}

int CMixerBase::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType)
{
    // Closing first stops any earlier notice thread and releases the old handle when Init is
    // called a second time.
    CloseMixer();
    // The ALSA error handler applies to the whole process, not only to this mixer.
    if (!Verbose()) snd_lib_error_set_handler(QuietAlsaError);
    // Records the message, closes whatever is open and returns 0 for Init.
    auto fail = [&](const std::string& text)
    {
        SetTrace("CMixerBase::Init", text);
        CloseMixer();
        return 0;
    };

    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0 || m == nullptr) return fail("Could not open mixer device");
    // The two early failures close m here because mixer_ is not set yet, so CloseMixer would not
    // reach it.
    if (snd_mixer_attach(m, device_.c_str()) < 0)
    {
        snd_mixer_close(m);
        SetTrace("CMixerBase::Init", "No mixer device present");
        return 0;
    }
    if (snd_mixer_selem_register(m, nullptr, nullptr) < 0 || snd_mixer_load(m) < 0)
    {
        snd_mixer_close(m);
        SetTrace("CMixerBase::Init", "Could not open mixer device");
        return 0;
    }
    {
        // mixer_ is assigned under mutex_, which every other reader and writer of it also holds.
        std::lock_guard lock(mutex_);
        mixer_ = m;
    }

    // The destination line: one side of the card, found when anything of it is there.
    const Side side = SideOf(destinationType);
    std::vector<snd_mixer_elem_t*> sideElems;
    // When side is None no element is collected.
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m); e; e = snd_mixer_elem_next(e))
        if (side != Side::None && OnSide(e, side)) sideElems.push_back(e);
    if (sideElems.empty())
        return fail("Warning: the destination line \n" + LineTypeName(destinationType) +
                    "\nwas not found.");
    const std::vector<std::string> ownNames = DestinationElements(destinationType);
    auto isOwn = [&](snd_mixer_elem_t* e)
    {
        return std::find(ownNames.begin(), ownNames.end(), snd_mixer_selem_get_name(e)) !=
               ownNames.end();
    };
    // The first of the names that has the kind of control asked for, else the first there.
    // A card's choice of recording input ("Input Source", "Capture Source") is the side's own
    // list control, whatever its name.
    snd_mixer_elem_t* own = nullptr;
    // A list-class request takes the side's first enumerated element before any name preference,
    // for example a capture side's "Capture Source".
    if (ControlClass(controlType) >= MIXERCONTROL_CT_CLASS_LIST)
        for (snd_mixer_elem_t* e : sideElems)
            if (snd_mixer_selem_is_enumerated(e))
            {
                own = e;
                break;
            }
    // The first pass needs a preferred name that has the requested control class, and the second
    // accepts the name alone; either way only index 0 elements qualify.
    for (const bool anyControl : {false, true})
    {
        if (own) break;
        for (const std::string& name : ownNames)
        {
            for (snd_mixer_elem_t* e : sideElems)
                if (snd_mixer_selem_get_index(e) == 0 && name == snd_mixer_selem_get_name(e) &&
                    (anyControl || HasControl(e, side, ControlClass(controlType))))
                {
                    own = e;
                    break;
                }
            if (own) break;
        }
        if (own) break;
    }
    // The generic name serves only the messages; own stays null.
    destinationName_ =
        own ? snd_mixer_selem_get_name(own) : (side == Side::Playback ? "Playback" : "Capture");

    // With no source the destination element is the line, and a null own ends at the check below.
    snd_mixer_elem_t* line = own;
    sourceName_.clear();
    if (sourceType != NO_SOURCE)
    {
        line = nullptr;
        // A gain stage ("Mic Boost") is the line's level only where nothing else is.
        for (const bool boostToo : {false, true})
        {
            for (snd_mixer_elem_t* e : sideElems)
            {
                const std::string name = snd_mixer_selem_get_name(e);
                // Destination elements are never taken as a source.
                if (isOwn(e) || SourceTypeForElement(name) != sourceType) continue;
                if (!boostToo && Lower(name).find("boost") != std::string::npos) continue;
                line = e;
                break;
            }
            if (line) break;
        }
        if (!line)
            return fail("Warning: the source line \n" + LineTypeName(sourceType) +
                        "\n not found.\n\n(Associated to Destination line \n" + destinationName_ +
                        ")");
        sourceName_ = snd_mixer_selem_get_name(line);
    }
    if (!line) return fail("No controls available for this audio line: " + destinationName_);
    shortName_ = snd_mixer_selem_get_name(line);

    const bool playback = side == Side::Playback;
    const bool mono =
        playback ? snd_mixer_selem_is_playback_mono(line) : snd_mixer_selem_is_capture_mono(line);
    const bool right =
        !mono && (playback ? snd_mixer_selem_has_playback_channel(line, SND_MIXER_SCHN_FRONT_RIGHT)
                           : snd_mixer_selem_has_capture_channel(line, SND_MIXER_SCHN_FRONT_RIGHT));
    // Two channels only when the element is not mono and has a front-right channel.
    lineChannels_ = right ? 2 : 1;

    auto binding = std::make_unique<Binding>();
    binding->elem = line;
    binding->side = side;
    control_ = MixerControlInfo{};
    control_.controlType = controlType;
    control_.shortName = shortName_;
    bool found = false;
    bool joined = false;
    const uint32_t cls = ControlClass(controlType);
    if (cls == MIXERCONTROL_CT_CLASS_FADER && (playback ? snd_mixer_selem_has_playback_volume(line)
                                                        : snd_mixer_selem_has_capture_volume(line)))
    {
        binding->kind = Kind::Volume;
        long lo = 0, hi = 0;
        if (playback)
            snd_mixer_selem_get_playback_volume_range(line, &lo, &hi);
        else
            snd_mixer_selem_get_capture_volume_range(line, &lo, &hi);
        control_.minimum = lo;
        control_.maximum = hi;
        // A range of 0..87 gives 87 steps, and values_ then runs 0..87; when hi is not above lo
        // there are 0 steps, so the control counts as not found.
        control_.steps = hi > lo ? static_cast<uint32_t>(hi - lo) : 0;
        control_.name = shortName_ + (playback ? " Playback Volume" : " Capture Volume");
        joined = playback ? snd_mixer_selem_has_playback_volume_joined(line)
                          : snd_mixer_selem_has_capture_volume_joined(line);
        found = control_.steps > 0;
    }
    else if (cls == MIXERCONTROL_CT_CLASS_SWITCH &&
             (playback ? snd_mixer_selem_has_playback_switch(line)
                       : snd_mixer_selem_has_capture_switch(line)))
    {
        binding->kind = Kind::Switch;
        // For a mute control the ALSA switch means "sounding", so a stored 1 (muted) becomes
        // switch 0 and the other way round.
        binding->invert = controlType == MIXERCONTROL_CONTROLTYPE_MUTE;
        control_.maximum = 1;
        control_.steps = 1;
        control_.name = shortName_ + (playback ? " Playback Switch" : " Capture Switch");
        joined = playback ? snd_mixer_selem_has_playback_switch_joined(line)
                          : snd_mixer_selem_has_capture_switch_joined(line);
        found = true;
    }
    else if (cls >= MIXERCONTROL_CT_CLASS_LIST && snd_mixer_selem_is_enumerated(line))
    {
        binding->kind = Kind::List;
        const int items = snd_mixer_selem_get_enum_items(line);
        // A negative item count becomes 0, and the control then counts as not found.
        control_.items = items > 0 ? static_cast<uint32_t>(items) : 0;
        control_.flags |= MIXERCONTROL_CONTROLF_MULTIPLE;
        control_.maximum = 1;
        control_.steps = 1;
        control_.name = shortName_;
        joined = true; // one choice for every channel
        found = items > 0;
    }
    if (!found)
        return fail("Could not find specified mixer control. Associated Windows control will be "
                    "disabled.\nControl type: " +
                    ControlTypeName(controlType) +
                    ",\n\nDest line type: " + LineTypeName(destinationType) +
                    ",\nSrc  line type: " + LineTypeName(sourceType) + "\n");
    // A mono, joined or one-channel line is exposed as one uniform value.
    if (mono || joined || lineChannels_ == 1) control_.flags |= MIXERCONTROL_CONTROLF_UNIFORM;
    // The element's position among the card's elements identifies the control.
    uint32_t id = 0;
    // If the line is the third element, its id is 2.
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m); e && e != line; e = snd_mixer_elem_next(e))
        ++id;
    control_.controlId = id;
    binding_ = std::move(binding);
    // A failing InitMXDetails has already recorded a trace and closed the mixer.
    if (!InitMXDetails()) return 0;

    // Change notices: the element's callback marks it, the mixer thread passes it on.
    snd_mixer_elem_set_callback_private(line, this);
    // The callback runs inside snd_mixer_handle_events, which NoticeLoop calls with mutex_ held; a
    // remove marks the binding so that later gets and sets refuse it, and a value change only sets
    // changed_.
    snd_mixer_elem_set_callback(line,
                                [](snd_mixer_elem_t* e, unsigned int mask) -> int
                                {
                                    auto* self = static_cast<CMixerBase*>(
                                        snd_mixer_elem_get_callback_private(e));
                                    if (mask == SND_CTL_EVENT_MASK_REMOVE)
                                        self->binding_->removed = true;
                                    else if (mask & SND_CTL_EVENT_MASK_VALUE)
                                        self->changed_ = true;
                                    return 0;
                                });
    // If the pipe cannot be made, no thread starts and no notices arrive, yet Init still succeeds.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        const int wakeFd = wakePipe_[0];
        // The read end is passed by value so the thread never reads wakePipe_, which StopNotices
        // resets.
        noticeThread_ = std::thread([this, wakeFd] { NoticeLoop(wakeFd); });
    }
    return 1;
}

int CMixerBase::InitMXDetails()
{
    if (!binding_) return 0;
    // A uniform control has one value for every channel, so its detail uses one channel.
    detailChannels_ = (control_.flags & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : lineChannels_;
    const uint32_t units = control_.controlType & MIXERCONTROL_CT_UNITS_MASK;
    if (units < MIXERCONTROL_CT_UNITS_BOOLEAN || units > MIXERCONTROL_CT_UNITS_PERCENT)
    {
        SetTrace("CMixerBase::InitMXDetails", "Control uses unknown units.");
        CloseMixer();
        return 0;
    }
    const size_t items = (control_.flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? control_.items : 1;
    // A uniform four-item list gives 4 values; a stereo volume gives 2.
    values_.assign(items * static_cast<size_t>(detailChannels_), 0);
    auto& chans = binding_->channels;
    chans.clear();
    // In ALSA the mono channel id is the same as front-left.
    if (detailChannels_ == 1)
        chans.push_back(SND_MIXER_SCHN_MONO);
    else
        chans = {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};
    return 1;
}

void CMixerBase::ListValuesForChoice(unsigned chosen, std::span<long> values)
{
    // Choice 2 of 4 gives {0, 0, 1, 0}; a choice past the end gives all zeros.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i == chosen ? 1 : 0;
}

std::optional<unsigned> CMixerBase::ChoiceForListValues(std::span<const long> values)
{
    // The first non-zero value wins; all zeros give nullopt.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != 0) return static_cast<unsigned>(i);
    return std::nullopt;
}

const CMixerBase::Binding* CMixerBase::LiveBinding(const char* operation)
{
    // The caller must hold mutex_. This fails before Init, after CloseMixer, or once the element
    // has been removed.
    if (mixer_ && binding_ && !binding_->removed) return binding_.get();
    SetTrace(operation, "Error: Did you call Init() first?");
    return nullptr;
}

bool CMixerBase::GetMXControlValue()
{
    std::lock_guard lock(mutex_);
    const Binding* b = LiveBinding("CMixerBase::GetMXControlValue");
    if (!b) return false;
    snd_mixer_elem_t* e = b->elem;
    const bool playback = b->side == Side::Playback;
    const auto& chans = b->channels;
    switch (b->kind)
    {
    case Kind::Volume:
        for (size_t c = 0; c < chans.size(); ++c)
        {
            long v = 0;
            const int rc = playback ? snd_mixer_selem_get_playback_volume(e, chans[c], &v)
                                    : snd_mixer_selem_get_capture_volume(e, chans[c], &v);
            if (rc < 0) return false;
            // Readings are clamped into range and shifted, so values_ runs from 0 to steps.
            values_[c] = std::clamp(v, control_.minimum, control_.maximum) - control_.minimum;
        }
        return true;
    case Kind::Switch:
        for (size_t c = 0; c < chans.size(); ++c)
        {
            int v = 0;
            const int rc = playback ? snd_mixer_selem_get_playback_switch(e, chans[c], &v)
                                    : snd_mixer_selem_get_capture_switch(e, chans[c], &v);
            if (rc < 0) return false;
            // The stored value is the switch XOR invert.
            values_[c] = (v != 0) != b->invert ? 1 : 0;
        }
        return true;
    case Kind::List:
    {
        unsigned int item = 0;
        // Enumerated elements are read through the mono channel only.
        if (snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_MONO, &item) < 0) return false;
        ListValuesForChoice(item, values_);
        return true;
    }
    }
    return false;
}

bool CMixerBase::SetMXControlValue()
{
    std::lock_guard lock(mutex_);
    const Binding* b = LiveBinding("CMixerBase::SetMXControlValue");
    if (!b) return false;
    snd_mixer_elem_t* e = b->elem;
    const bool playback = b->side == Side::Playback;
    const auto& chans = b->channels;
    switch (b->kind)
    {
    case Kind::Volume:
        for (size_t c = 0; c < chans.size(); ++c)
        {
            const long v =
                std::clamp(values_[c] + control_.minimum, control_.minimum, control_.maximum);
            int rc = 0;
            // With one channel the _all setter moves every channel of the element together.
            if (chans.size() == 1)
                rc = playback ? snd_mixer_selem_set_playback_volume_all(e, v)
                              : snd_mixer_selem_set_capture_volume_all(e, v);
            else
                rc = playback ? snd_mixer_selem_set_playback_volume(e, chans[c], v)
                              : snd_mixer_selem_set_capture_volume(e, chans[c], v);
            if (rc < 0) return false;
        }
        return true;
    case Kind::Switch:
        for (size_t c = 0; c < chans.size(); ++c)
        {
            const bool set = values_[c] != 0;
            const int on = set != b->invert ? 1 : 0;
            int rc = 0;
            if (chans.size() == 1)
                rc = playback ? snd_mixer_selem_set_playback_switch_all(e, on)
                              : snd_mixer_selem_set_capture_switch_all(e, on);
            else
                rc = playback ? snd_mixer_selem_set_playback_switch(e, chans[c], on)
                              : snd_mixer_selem_set_capture_switch(e, chans[c], on);
            if (rc < 0) return false;
        }
        return true;
    case Kind::List:
        if (const auto item = ChoiceForListValues(values_))
            return snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_MONO, *item) >= 0;
        // All zeros leave the current choice in place and report success.
        return true;
    }
    return false;
}

void CMixerBase::NoticeLoop(int wakeFd)
{
    std::vector<pollfd> fds;
    for (;;)
    {
        {
            std::lock_guard lock(mutex_);
            auto* m = static_cast<snd_mixer_t*>(mixer_);
            if (!m) return;
            const int n = snd_mixer_poll_descriptors_count(m);
            if (n < 0) return;
            // The descriptor list is fetched again each round because it can change after events;
            // slot 0 stays for the wake pipe.
            fds.assign(static_cast<size_t>(n) + 1, pollfd{});
            if (n > 0 &&
                snd_mixer_poll_descriptors(m, fds.data() + 1, static_cast<unsigned>(n)) < 0)
                return;
        }
        fds[0] = pollfd{wakeFd, POLLIN, 0};
        // poll waits without mutex_, so gets and sets can run meanwhile; -1 means no timeout.
        const int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0)
        {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake pipe ends the loop.
        if (fds[0].revents) return; // CloseMixer wants us gone
        {
            std::lock_guard lock(mutex_);
            auto* m = static_cast<snd_mixer_t*>(mixer_);
            if (!m) return;
            unsigned short revents = 0;
            snd_mixer_poll_descriptors_revents(m, fds.data() + 1,
                                               static_cast<unsigned>(fds.size() - 1), &revents);
            // On an error the thread simply ends, and no further notices are delivered.
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) return; // the card or server went
            if (revents & POLLIN)
                if (snd_mixer_handle_events(m) < 0) return;
        }
        // notice_ runs on this thread outside the lock, so it can call GetMXControlValue without a
        // deadlock.
        if (changed_.exchange(false) && notice_) notice_();
    }
}

void CMixerBase::StopNotices()
{
    if (noticeThread_.joinable())
    {
        const char byte = 1;
        // One byte is enough to wake poll; join then waits for the loop to return.
        [[maybe_unused]] const ssize_t w = ::write(wakePipe_[1], &byte, 1);
        noticeThread_.join();
    }
    // Each end is closed once and set to -1, so a repeat call does nothing.
    for (int& fd : wakePipe_)
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
}

void CMixerBase::CloseMixer()
{
    // This runs before the lock is taken because the thread needs mutex_ to finish, and the thread
    // has to be gone before the handle it polls is closed.
    StopNotices();
    std::lock_guard lock(mutex_);
    if (mixer_) snd_mixer_close(static_cast<snd_mixer_t*>(mixer_));
    mixer_ = nullptr;
    binding_.reset();
    values_.clear();
    changed_ = false;
}
