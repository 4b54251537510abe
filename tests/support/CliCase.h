#pragma once
// One row of a table of command-line runs: tessaro-cli with the row's arguments, then its exit
// code, what it printed and which files it left.
#include "CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct CliCase
{
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out;     // standard output: all of it, or a part (see CliOut)
    std::string err;     // a part of standard error, or "" for none at all
    std::string made;    // a file the run makes, or empty
    std::string notMade; // a file it must not leave, or empty
};

// How a row's out is held against standard output.
enum class CliOut
{
    Whole, // the exact text
    Part,  // a part of it
};

inline void CheckCliCase(const CliCase& row, CliOut match)
{
    SCOPED_TRACE(row.name);
    const CliResult r = RunCli(row.args);
    EXPECT_EQ(r.exitCode, row.code) << r.Printed();
    if (match == CliOut::Whole)
    {
        EXPECT_EQ(r.out, row.out) << r.Printed();
    }
    else
    {
        EXPECT_TRUE(Contains(r.out, row.out)) << r.Printed();
    }
    if (row.err.empty())
    {
        EXPECT_EQ(r.err, "");
    }
    else
    {
        EXPECT_TRUE(Contains(r.err, row.err)) << r.Printed();
    }
    if (!row.made.empty())
    {
        EXPECT_TRUE(std::filesystem::exists(row.made)) << row.made;
    }
    if (!row.notMade.empty())
    {
        EXPECT_FALSE(std::filesystem::exists(row.notMade)) << row.notMade;
    }
}
