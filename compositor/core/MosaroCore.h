/*
 * Ties one job's command line, data set and image grid together behind the global g_Core.
 * CreateCore comes first, then InitializeCore, then RunCore, which stops at the first stage that
 * fails.
 */
#pragma once

#include <wx/string.h>

#include "cmdline/MosaroCmdLine.h"
#include "data/DataSet.h"
#include "engine/ImageGrid.h"
#include "misc/Object.h"

namespace Core
{

// The driver of mosr: creates the parts of a job, runs one job and keeps its exit code.
class MosaroCore : public Object
{
public:
    MosaroCore();
    ~MosaroCore() override;

    static bool CreateCore();
    bool InitializeCore(int argc, char** argv);
    void RunCore();

    int GetExitCode() const { return exitCode; }
    void SetExitCode(int code) { exitCode = code; }
    void ClearGrid() { imageGrid.Clear(); }

    void PrintBanner();
    wxString GetAppSubPath(const wxString& folder, const wxString& file) const;
    bool InitializeImageMagick();
    bool PrepareData();
    bool CreateImageGrid();
    bool CheckOutputFile();
    bool PreloadGridImages();
    bool CreateCompoundImage();
    bool ConvertImage();

private:
    wxString appDirectory;
    // RunCore sets 3 for the command line, 4 for data preparation and 5 for the image library, a
    // conversion or a grid stage.
    int exitCode = 0;
    int argc = 0;
    char** argv = nullptr;
    CmdLine::MosaroCmdLine cmdLine;
    Data::DataSet dataSet;
    Engine::ImageGrid imageGrid;
};

} // namespace Core

extern Core::MosaroCore* g_Core;
