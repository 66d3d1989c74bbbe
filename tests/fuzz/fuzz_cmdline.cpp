// The command-line parser and the switch collector: arguments (one per line) are parsed
// and checked, collected into a data set as mosr does, and given their grid positions.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "cmdline/MosaroCmdLine.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"

namespace
{

std::string g_folder;
const char* const g_names[] = {"tile_0_0.png", "tile_0_1.png", "tile_1_0.png", "tile_12_3.png", "f1.png",
                               "f02.png", "f2147483648.png", "shot_5.jpg", "None", "a b.png"};

void RemoveFolder()
{
    for (const char* name : g_names)
        unlink((g_folder + "/" + name).c_str());
    rmdir(g_folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::Initialize();
    // Relative -sources filters list a small folder of tile names of every kind; the
    // corpus folders must therefore be given as absolute paths.
    g_folder = FuzzSupport::MakeScratchFolder("cmdline");
    if (chdir(g_folder.c_str()) != 0)
        std::abort();
    std::atexit(RemoveFolder);
    for (const char* name : g_names)
    {
        if (FILE* file = std::fopen(name, "w"))
            std::fclose(file);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One argument per line, as the system would hand them over.
    std::vector<std::string> arguments = {"mosr"};
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current += static_cast<char>(data[i]);
    }
    arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    CmdLine::MosaroCmdLine cmdLine;
    cmdLine.InitCmdLine(static_cast<int>(arguments.size()), argv.data());
    cmdLine.GetUsage();
    if (!cmdLine.Parse() || !cmdLine.Verify())
        return 0;

    Data::DataSet dataSet;
    Data::DataCollector_CmdLine collector(&dataSet, &cmdLine);
    if (!collector.CollectData())
        return 0;
    dataSet.GetSummary();
    if (!dataSet.Verify())
        return 0;
    if (!dataSet.inputFiles.AssignGridPositions(dataSet.hasExplicitRows, dataSet.hasExplicitColumns,
                                                dataSet.hasExplicitIndex, dataSet.gridOrder,
                                                dataSet.gridColumns, dataSet.gridRows))
        std::abort(); // Verify excludes every case in which this fails.

    // Rows run from 0 without gaps, and each row's cells from column 0.
    int lastRow = -1;
    int nextColumn = 0;
    for (const Data::InputFile& file : dataSet.inputFiles.files)
    {
        if (file.row != lastRow)
        {
            if (file.row != lastRow + 1)
                std::abort();
            lastRow = file.row;
            nextColumn = 0;
        }
        if (file.column != nextColumn++ || file.index != -1)
            std::abort();
    }
    if (dataSet.inputFiles.GetRowCount() != lastRow + 1)
        std::abort();
    return 0;
}
