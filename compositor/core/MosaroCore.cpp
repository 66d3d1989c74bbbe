#include "core/MosaroCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <Magick++.h>
#include <wx/stopwatch.h>

#include "core/MosrProject.h"
#include "data/DataCollector.h"
#include "engine/CanvasWriter.h"
#include "engine/ImageFile.h"
#include "engine/ImageFormats.h"
#include "engine/OutputFile.h"
#include "misc/FileNameBytes.h"
#include "misc/Paths.h"
#include "process/Console.h"
#include "process/FatalError.h"
#include "process/ImagePolicy.h"
#include "process/PixelMemory.h"
#include "process/ResourceLimits.h"
#include "process/SignalGuard.h"
#include "process/TemporaryPath.h"

Core::MosaroCore* g_Core = nullptr;

namespace Core
{

namespace
{

const char* const ProductName = "Mosaro";
const char* const ProductNotice = "Copyright (C) 2010 The Mosaro developers";
const int VersionNumbers[4] = {2, 0, 0, 100};
const char* const BuildDate = "28.07.2010";
const char* const ConfigFolder = "ImConfig";
const char* const ConfigFile = "mosr.dummy";

void PrintError(const char* heading, const wxString& error)
{
    ConsolePrint("\n%s:\n    %s\n", heading, static_cast<const char*>(FileNameBytes::Shown(error).utf8_str()));
}

} // namespace

MosaroCore::MosaroCore() = default;

MosaroCore::~MosaroCore() = default;

bool MosaroCore::CreateCore()
{
    delete g_Core;
    g_Core = new (std::nothrow) MosaroCore();
    return g_Core != nullptr;
}

bool MosaroCore::InitializeCore(int argc, char** argv)
{
    this->argc = argc;
    this->argv = argv;
    // Names that are not UTF-8 keep their bytes from here on.
    FileNameBytes::Install();
    appDirectory = GetAppDirectory();
    if (appDirectory.empty())
        return false;
    cmdLine.InitCmdLine(argc, argv);
    imageGrid.SetDataSet(&dataSet);
    return true;
}

void MosaroCore::RunCore()
{
    PrintBanner();

    if (!cmdLine.Parse() || !cmdLine.Verify())
    {
        // Nothing was taken as a switch: the user needs the usage, not an error.
        if (cmdLine.GetValueCount() > 0)
        {
            ConsolePrint("An error occurred while parsing the command-line:\n    %s\n\n",
                         static_cast<const char*>(FileNameBytes::Shown(cmdLine.GetLastError()).utf8_str()));
            ConsolePrint("Use 'mosr -help' to get a description of its supported command-line switches\n");
        }
        else
        {
            ConsoleWrite(cmdLine.GetUsage());
        }
        exitCode = 3;
        return;
    }

    if (cmdLine.IsGiven(cmdLine.helpSwitch))
    {
        ConsoleWrite(cmdLine.GetUsage());
        return;
    }

    if (!InitializeImageMagick())
    {
        exitCode = 5;
        return;
    }

    if (cmdLine.IsGiven(cmdLine.convertSwitch))
    {
        if (!ConvertImage())
            exitCode = 5;
        return;
    }

    if (!PrepareData())
    {
        exitCode = 4;
        return;
    }

    ConsoleWrite(dataSet.GetSummary());
    ConsolePrintNewLines(1);

    wxStopWatch stopWatch;

    bool succeeded = CreateImageGrid();
    if (succeeded)
    {
        ConsoleWrite(imageGrid.GetDimensionsText());
        succeeded = CheckOutputFile();
    }
    if (succeeded)
    {
        ConsolePrintNewLines(1);
        succeeded = PreloadGridImages();
    }
    if (succeeded)
    {
        ConsolePrintNewLines(1);
        succeeded = CreateCompoundImage();
    }
    if (!succeeded)
    {
        exitCode = 5;
        return;
    }
    exitCode = 0;

    const long elapsed = stopWatch.Time();
    ConsolePrintNewLines(1);
    ConsolePrint("Operation finished in %02i:%02i minutes\n", static_cast<int>(elapsed / 60000),
                 static_cast<int>((elapsed % 60000) / 1000));
}

void MosaroCore::PrintBanner()
{
    ConsolePrint("%s - %s\n", ProductName, ProductNotice);
    ConsolePrint("Version: %i.%i.%i.%i (Build: %s)\n", VersionNumbers[0], VersionNumbers[1],
                 VersionNumbers[2], VersionNumbers[3], BuildDate);
    ConsolePrintSeparator();
    ConsolePrintNewLines(1);

    // The arguments as the system handed them over, before any trimming; they are names,
    // shown as the console shows names.
    wxString echo = "> ";
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv && argv[i] ? argv[i] : "";
        const wxString shown = FileNameBytes::Shown(FileNameBytes::FromBytes(argument));
        if (std::strchr(argument, ' '))
            echo += "\"" + shown + "\"";
        else
            echo += shown;
        echo += " ";
    }
    ConsoleWrite(echo);
    ConsolePrintNewLines(1);
    ConsolePrintNewLines(1);
}

wxString MosaroCore::GetAppSubPath(const wxString& folder, const wxString& file) const
{
    return CombinePath(CombinePath(appDirectory, folder), file).GetFullPath();
}

bool MosaroCore::InitializeImageMagick()
{
    const wxString configPath = GetAppSubPath(ConfigFolder, ConfigFile);
    const wxString configFolder = wxFileName(configPath).GetPath(wxPATH_GET_VOLUME);

    ConsolePrint("Initializing ImageMagick...\n");
    ConsolePrint("    Library version: %s%s\n", MagickLibVersionText, MagickLibAddendum);
    ConsolePrint("    Configuration directory: %s\n",
                 static_cast<const char*>(FileNameBytes::Shown(configFolder).utf8_str()));

    // The library reads its configuration (policy.xml with the resource limits)
    // from this folder before the system's; the path alone does not point it there.
    setenv("MAGICK_CONFIGURE_PATH", FileNameBytes::ToBytes(configFolder).c_str(), 1);
    // The library's temporary files go to a folder of this run's own, which goes
    // with the run, also when a signal ends it: the handlers come first, so that no
    // signal finds the folder without them. The folder that it lies in is named once,
    // here, by an absolute name that every later step uses.
    SignalGuard::Install();
    TemporaryPath::Resolve();
    // Without that folder the library would write into the working folder, where nothing
    // removes its files, and no disk space could be told: the run ends before it starts.
    if (const int error = SignalGuard::CreateTemporaryFolder())
    {
        PrintError("An error occurred while initializing ImageMagick",
                   FileNameBytes::FromBytes(TemporaryPath::Refusal(error)));
        return false;
    }
    // Large pixel caches on huge pages, and the library's fatal errors through the run's
    // clean-up: both are handed to the library before it starts.
    PixelMemory::Install();
    FatalError::Install();
    Magick::InitializeMagick(FileNameBytes::ToBytes(configPath).c_str());
    SignalGuard::RegisterTemporaryFolder();
    // No file is read or written under any other policy than ours.
    wxString refusal;
    if (!ImagePolicy::IsInForce(FileNameBytes::ToBytes(configFolder), refusal))
    {
        PrintError("An error occurred while initializing ImageMagick", refusal);
        return false;
    }
    // The policy's limits are ceilings; this machine's memory, disk and process limits
    // set the real ones, and a memory limit of the process the threads and their stacks.
    ResourceLimits::FitToMachine();
    if (!ResourceLimits::FitToMemoryLimit(refusal))
    {
        PrintError("An error occurred while initializing ImageMagick", refusal);
        return false;
    }

    ConsolePrintNewLines(1);
    return true;
}

bool MosaroCore::PrepareData()
{
    if (cmdLine.IsGiven(cmdLine.projectSwitch))
    {
        const wxString projectFile = cmdLine.projectSwitch->GetValue(0).GetString();
        ConsolePrint("Loading project %s...\n", static_cast<const char*>(FileNameBytes::Shown(projectFile).utf8_str()));

        MosrProject project;
        if (!project.LoadProject(projectFile))
        {
            PrintError("An error occurred while loading the project", project.GetLastError());
            return false;
        }
        Data::DataCollector_Project collector(&dataSet, &project);
        if (!collector.CollectData())
        {
            PrintError("An error occurred while preparing the data from the project file",
                       dataSet.GetLastError());
            return false;
        }
    }

    ConsolePrint("Preparing data...\n");

    Data::DataCollector_CmdLine collector(&dataSet, &cmdLine);
    if (!collector.CollectData())
    {
        PrintError("An error occurred while preparing the data passed via command-line",
                   dataSet.GetLastError());
        return false;
    }

    if (!dataSet.Verify())
    {
        PrintError("The data set is incomplete or invalid", dataSet.GetLastError());
        return false;
    }
    // The input list keeps its own error text; that is the one that explains the failure.
    if (!dataSet.inputFiles.AssignGridPositions(dataSet.hasExplicitRows, dataSet.hasExplicitColumns,
                                                dataSet.hasExplicitIndex, dataSet.gridOrder,
                                                dataSet.gridColumns, dataSet.gridRows))
    {
        PrintError("The data set is incomplete or invalid", dataSet.inputFiles.GetLastError());
        return false;
    }
    return true;
}

bool MosaroCore::CreateImageGrid()
{
    ConsolePrint("Creating image grid...\n");

    int rows = dataSet.inputFiles.GetRowCount();
    int columns = dataSet.inputFiles.GetColumnCount();
    // An explicit grid size wins; 0 keeps the counted value.
    if (dataSet.HasFlag(Data::DataSetFlag::GridSize))
    {
        if (dataSet.gridRows > 0)
            rows = dataSet.gridRows;
        if (dataSet.gridColumns > 0)
            columns = dataSet.gridColumns;
    }

    if (rows < 1 || columns < 1)
    {
        PrintError("An error occurred while creating the image grid", imageGrid.GetLastError());
        return false;
    }
    imageGrid.Resize(rows, columns);
    imageGrid.CreateCells();
    return true;
}

bool MosaroCore::CheckOutputFile()
{
    // The image must never take the project file's place either.
    if (cmdLine.IsGiven(cmdLine.projectSwitch))
        imageGrid.KeepFile(Engine::AbsolutePath(wxFileName(cmdLine.projectSwitch->GetValue(0).GetString())));
    // An output that cannot be written is refused before the tiles are read and combined.
    if (!imageGrid.CheckOutputFile())
    {
        PrintError("An error occurred while checking the output file", imageGrid.GetLastError());
        return false;
    }
    return true;
}

bool MosaroCore::PreloadGridImages()
{
    ConsolePrint("Pre-loading grid images...\n");
    if (!imageGrid.PreloadImages())
    {
        PrintError("Failed to load a grid image", imageGrid.GetLastError());
        return false;
    }
    return true;
}

bool MosaroCore::CreateCompoundImage()
{
    ConsolePrint("Creating compound image...\n");
    if (!imageGrid.CreateCompoundImage())
    {
        PrintError("An error occurred while creating the compound image", imageGrid.GetLastError());
        return false;
    }
    return true;
}

bool MosaroCore::ConvertImage()
{
    const wxString source = cmdLine.convertSwitch->GetValue(0).GetString();
    const wxString target = cmdLine.convertSwitch->GetValue(1).GetString();
    ConsolePrint("Converting '%s' to '%s'... ", static_cast<const char*>(FileNameBytes::Shown(source).utf8_str()),
                 static_cast<const char*>(FileNameBytes::Shown(target).utf8_str()));

    // Both names are files: the source is read as a tile is, the target written as the
    // compound image is, through a hidden temporary file beside it.
    std::vector<wxString> remarks;
    bool done = false;
    try
    {
        // The same settings as a grid tile.
        Magick::Image image;
        image.type(Magick::TrueColorMatteType);
        image.matte(true);
        try
        {
            // The library cannot transform an image without pixels; the read replaces it anyway.
            image.colorSpace(Magick::TransparentColorspace);
        }
        catch (const Magick::Exception&)
        {
        }

        wxString error;
        Engine::OutputFile output{wxFileName(target)};
        // A target without an extension keeps the source's format.
        if (Engine::ReadImageFile(image, wxFileName(source), false, error, remarks) &&
            output.Check({Engine::AbsolutePath(wxFileName(source))}, image.magick()) && output.Prepare(false))
        {
            if (!ImageFormats::StoresFloatValues(output.GetFormat()))
                image.depth(8);
            // The name is a file name, not a pattern: "%d" in it is no frame number.
            image.defineValue("filename", "literal", "true");
            try
            {
                // PNG goes through the compound image's writer, on every core, wherever
                // it writes what the library would.
                Engine::CanvasWriter::Write(image, output.GetTemporaryPath(), output.GetFormat());
            }
            catch (const Magick::Warning& warning)
            {
                for (const wxString& text : Engine::WarningTexts(warning))
                    remarks.push_back(text);
            }
            done = output.Commit();
        }
    }
    catch (const Magick::Exception&)
    {
        done = false;
    }

    ConsolePrint(done ? "done\n" : "failed\n");
    ConsolePrintRemarks(remarks);
    return done;
}

} // namespace Core
