/*
 * Turns mixer element names into source-line types and control or line constants into names for
 * the trace. SourceTypeForElement lowers the name once and then tests word groups in a fixed
 * order, taking the first that matches, so the order decides names that hold words of two groups.
 * HasWord does the matching at word edges. The two name functions are plain lookups with a
 * fallback text for unknown values.
 */
#include "desktop/MixerTypes.h"

#include <cctype>
#include <cstring>

namespace
{
// Byte-wise ASCII lowering; the unsigned char cast keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Expects an already lowered name and a lower-case word. Each occurrence is tried in turn,
// searching again from one past the last, so a later whole-word hit still counts.
bool HasWord(const std::string& lowerName, const char* word)
{
    const size_t n = std::strlen(word);
    for (size_t at = lowerName.find(word); at != std::string::npos;
         at = lowerName.find(word, at + 1))
    {
        // The start must not follow a letter or digit, so "headphone" has no "phone". The end may
        // be followed by a digit but not a letter, so "mic2" and "line1" match while "microphone"
        // does not match "mic".
        const bool startOk =
            at == 0 || !std::isalnum(static_cast<unsigned char>(lowerName[at - 1]));
        // "Mic2" and "Line1" are numbered inputs; "Headphone" is no telephone.
        const bool endOk = at + n >= lowerName.size() ||
                           !std::isalpha(static_cast<unsigned char>(lowerName[at + n]));
        if (startOk && endOk) return true;
    }
    return false;
}

} // namespace

namespace MixerTypes
{
// A card's element names vary; the words in them say what they connect.
uint32_t SourceTypeForElement(const std::string& name)
{
    const std::string n = Lower(name);
    // "microphone" needs the plain search, since HasWord rejects "mic" followed by a letter.
    // Microphone comes first, so "Mic Line" counts as a microphone.
    if (HasWord(n, "mic") || n.find("microphone") != std::string::npos)
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (HasWord(n, "line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    // Tested before the digital words, so "CD Digital" is a compact disc.
    if (HasWord(n, "cd")) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    if (HasWord(n, "aux") || HasWord(n, "video")) return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
    if (HasWord(n, "pcm") || HasWord(n, "wave")) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    // The plain search lets the space inside "pc speaker" match.
    if (HasWord(n, "beep") || n.find("pc speaker") != std::string::npos)
        return MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER;
    if (HasWord(n, "synth") || HasWord(n, "fm") || HasWord(n, "midi"))
        return MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
    // Digits may follow a word, so "iec958" matches in "IEC958 Playback".
    if (HasWord(n, "iec958") || HasWord(n, "spdif") || HasWord(n, "s/pdif") ||
        HasWord(n, "digital"))
        return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
    // Late in the order, so a name with both "phone" and an earlier word takes the earlier type.
    if (HasWord(n, "phone")) return MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE;
    if (HasWord(n, "analog")) return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

// Only the eleven listed control types get names; others, flag-combined values included, give the
// fallback text.
std::string ControlTypeName(uint32_t t)
{
    switch (t)
    {
    case MIXERCONTROL_CONTROLTYPE_BOOLEAN:
        return "MIXERCONTROL_CONTROLTYPE_BOOLEAN";
    case MIXERCONTROL_CONTROLTYPE_ONOFF:
        return "MIXERCONTROL_CONTROLTYPE_ONOFF";
    case MIXERCONTROL_CONTROLTYPE_MUTE:
        return "MIXERCONTROL_CONTROLTYPE_MUTE";
    case MIXERCONTROL_CONTROLTYPE_FADER:
        return "MIXERCONTROL_CONTROLTYPE_FADER";
    case MIXERCONTROL_CONTROLTYPE_VOLUME:
        return "MIXERCONTROL_CONTROLTYPE_VOLUME";
    case MIXERCONTROL_CONTROLTYPE_BASS:
        return "MIXERCONTROL_CONTROLTYPE_BASS";
    case MIXERCONTROL_CONTROLTYPE_TREBLE:
        return "MIXERCONTROL_CONTROLTYPE_TREBLE";
    case MIXERCONTROL_CONTROLTYPE_SINGLESELECT:
        return "MIXERCONTROL_CONTROLTYPE_SINGLESELECT";
    case MIXERCONTROL_CONTROLTYPE_MUX:
        return "MIXERCONTROL_CONTROLTYPE_MUX";
    case MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT:
        return "MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT";
    case MIXERCONTROL_CONTROLTYPE_MIXER:
        return "MIXERCONTROL_CONTROLTYPE_MIXER";
    default:
        return "---- UNKNOWN CONTROL TYPE ----";
    }
}

// Destination and source values lie in separate ranges (0x0000 ... 0x0008 and 0x1000 ... 0x100B),
// so one switch names both kinds, NO_SOURCE included.
std::string LineTypeName(uint32_t t)
{
    switch (t)
    {
    case MIXERLINE_COMPONENTTYPE_DST_UNDEFINED:
        return "MIXERLINE_COMPONENTTYPE_DST_UNDEFINED";
    case MIXERLINE_COMPONENTTYPE_DST_DIGITAL:
        return "MIXERLINE_COMPONENTTYPE_DST_DIGITAL";
    case MIXERLINE_COMPONENTTYPE_DST_LINE:
        return "MIXERLINE_COMPONENTTYPE_DST_LINE";
    case MIXERLINE_COMPONENTTYPE_DST_MONITOR:
        return "MIXERLINE_COMPONENTTYPE_DST_MONITOR";
    case MIXERLINE_COMPONENTTYPE_DST_SPEAKERS:
        return "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS";
    case MIXERLINE_COMPONENTTYPE_DST_HEADPHONES:
        return "MIXERLINE_COMPONENTTYPE_DST_HEADPHONES";
    case MIXERLINE_COMPONENTTYPE_DST_TELEPHONE:
        return "MIXERLINE_COMPONENTTYPE_DST_TELEPHONE";
    case MIXERLINE_COMPONENTTYPE_DST_WAVEIN:
        return "MIXERLINE_COMPONENTTYPE_DST_WAVEIN";
    case MIXERLINE_COMPONENTTYPE_DST_VOICEIN:
        return "MIXERLINE_COMPONENTTYPE_DST_VOICEIN";
    case MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED:
        return "MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED";
    case MIXERLINE_COMPONENTTYPE_SRC_DIGITAL:
        return "MIXERLINE_COMPONENTTYPE_SRC_DIGITAL";
    case MIXERLINE_COMPONENTTYPE_SRC_LINE:
        return "MIXERLINE_COMPONENTTYPE_SRC_LINE";
    case MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE:
        return "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE";
    case MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER:
        return "MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER";
    case MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC:
        return "MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC";
    case MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE:
        return "MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE";
    case MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER:
        return "MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER";
    case MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT:
        return "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT";
    case MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY:
        return "MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY";
    case MIXERLINE_COMPONENTTYPE_SRC_ANALOG:
        return "MIXERLINE_COMPONENTTYPE_SRC_ANALOG";
    case NO_SOURCE:
        return "No source line";
    default:
        return "---- UNKNOWN LINE TYPE ----";
    }
}
} // namespace MixerTypes
