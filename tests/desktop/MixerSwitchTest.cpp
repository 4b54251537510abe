// Which values a click on a mixer check box sets and clears, and how a card's one-choice list
// reads and writes them. The sound server's plug-in has no list element, so these run on the
// values alone.
#include "desktop/MixerSwitch.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

TEST(MixerSwitchTest, AClickSetsAndClearsTheRightValues)
{
    struct Row
    {
        const char* name;
        std::vector<long> before;
        size_t item;
        bool list;
        bool multipleSelect;
        std::vector<long> after;
        bool checked;
    };
    const Row rows[] = {
        {"stereo switch off turns both channels off", {1, 1}, 0, false, false, {0, 0}, false},
        {"a switch with one side off turns both on", {0, 1}, 0, false, false, {1, 1}, true},
        {"mono switch on", {0}, 0, false, false, {1}, true},
        {"one-choice list: a new item lets go of the chosen one",
         {1, 0, 0},
         2,
         true,
         false,
         {0, 0, 1},
         true},
        {"one-choice list: the chosen item stays chosen",
         {0, 1, 0},
         1,
         true,
         false,
         {0, 1, 0},
         true},
        {"one-choice list without a choice takes the item",
         {0, 0, 0},
         0,
         true,
         false,
         {1, 0, 0},
         true},
        {"multiple-select list adds an item", {1, 0, 0}, 2, true, true, {1, 0, 1}, true},
        {"multiple-select list clears an item", {1, 0, 1}, 0, true, true, {0, 0, 1}, false},
        {"an item beyond the list changes nothing", {1, 0}, 5, true, false, {1, 0}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<long> values = row.before;
        EXPECT_EQ(CMixerSwitch::ValuesAfterClick(values, row.item, row.list, row.multipleSelect),
                  row.checked);
        EXPECT_EQ(values, row.after);
        if (row.list && !row.multipleSelect && row.item < values.size())
        {
            // What the box shows is what the card keeps: written and read back unchanged.
            const std::optional<unsigned> choice = CMixerBase::ChoiceForListValues(values);
            ASSERT_TRUE(choice.has_value());
            std::vector<long> readBack(values.size(), 7);
            CMixerBase::ListValuesForChoice(*choice, readBack);
            EXPECT_EQ(readBack, values);
        }
    }
}

TEST(MixerSwitchTest, AOneChoiceListWritesItsFirstSetItemAndReadsAsThatItemAlone)
{
    struct Row
    {
        const char* name;
        std::vector<long> values;
        std::optional<unsigned> choice;
    };
    const Row writes[] = {
        {"nothing set writes nothing", {0, 0, 0}, std::nullopt},
        {"the first set item wins", {0, 1, 1}, 1u},
        {"any non-zero value counts", {0, 0, -1}, 2u},
        {"no items", {}, std::nullopt},
    };
    for (const Row& row : writes)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CMixerBase::ChoiceForListValues(row.values), row.choice);
    }

    std::vector<long> values(4, 9);
    CMixerBase::ListValuesForChoice(2, values);
    EXPECT_EQ(values, (std::vector<long>{0, 0, 1, 0}));
    // A card reporting an item beyond the ones it listed shows no box ticked.
    CMixerBase::ListValuesForChoice(4, values);
    EXPECT_EQ(values, (std::vector<long>{0, 0, 0, 0}));
}
