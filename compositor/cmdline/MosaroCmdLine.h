/*
 * Holds the program's switches as pointers that are null until set, and answers whether a switch
 * was given. The driver calls InitCmdLine with the program's arguments first, then Parse and
 * Verify. Only after both succeed does it ask IsGiven about a switch and read that switch's
 * values.
 */
#pragma once

#include "cmdline/CommandLineParser.h"

namespace CmdLine
{

// The command line of mosr: its 21 switches and their combination checks.
class MosaroCmdLine : public CommandLineParser
{
public:
    void InitCmdLine(int argc, char** argv);
    bool Verify() override;
    bool CheckConflicts();

    // While one of these pointers is null, IsGiven answers false without searching the values, so
    // a switch that was not set up counts as not given.
    CommandLineSwitch* projectSwitch = nullptr;
    CommandLineSwitch* outSwitch = nullptr;
    CommandLineSwitch* rowSwitch = nullptr;
    CommandLineSwitch* colSwitch = nullptr;
    CommandLineSwitch* sourceDirSwitch = nullptr;
    CommandLineSwitch* sourcesSwitch = nullptr;
    CommandLineSwitch* indexSwitch = nullptr;
    CommandLineSwitch* gridSwitch = nullptr;
    CommandLineSwitch* startPosSwitch = nullptr;
    CommandLineSwitch* orderSwitch = nullptr;
    CommandLineSwitch* regionSizeSwitch = nullptr;
    CommandLineSwitch* overlapSwitch = nullptr;
    CommandLineSwitch* stackSwitch = nullptr;
    CommandLineSwitch* transparentSwitch = nullptr;
    CommandLineSwitch* bgColorSwitch = nullptr;
    CommandLineSwitch* compressionSwitch = nullptr;
    CommandLineSwitch* qualitySwitch = nullptr;
    CommandLineSwitch* attributeSwitch = nullptr;
    CommandLineSwitch* extraDataSwitch = nullptr;
    CommandLineSwitch* convertSwitch = nullptr;
    CommandLineSwitch* helpSwitch = nullptr;

    // Whether the switch occurred at least once.
    bool IsGiven(const CommandLineSwitch* sw) const { return sw && values.FindValue(sw) != nullptr; }
};

} // namespace CmdLine
