// Which input a card's mixer element is, from the names drivers give them.
#include "desktop/MixerTypes.h"

#include <gtest/gtest.h>

using namespace MixerTypes;

TEST(MixerTypesTest, ElementNamesMapToSourceLineTypes)
{
    struct Row
    {
        const char* name;
        uint32_t type;
    };
    // Names match by whole word, and trailing digits are allowed, so "Mic2" and "Line1" count.
    // "Headphone" and "Linear" only contain a known word and stay undefined, as do "Capture" and
    // the empty name.
    const Row rows[] = {
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Front Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Internal Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Mic2", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"Line1", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"Rear Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"Video", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
        {"PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"Beep", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"PC Speaker", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"IEC958", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
        {"Phone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
        // Words inside other words do not count.
        {"Headphone", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"Linear", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"Capture", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // On failure the message shows the name of the line type that was actually returned.
        EXPECT_EQ(SourceTypeForElement(row.name), row.type)
            << LineTypeName(SourceTypeForElement(row.name));
    }
}
