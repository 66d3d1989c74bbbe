// The project reader: a project file is loaded and collected into a data set as mosr
// does. A small document without a DTD must also give the very tree that the utility
// library's own XML loader builds, since the reader walks that tree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "FuzzSupport.h"
#include "core/MosrProject.h"
#include "core/ProjectXmlLoader.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"

namespace
{

std::string g_folder;
std::string g_path;

void RemoveFolder()
{
    unlink(g_path.c_str());
    rmdir(g_folder.c_str());
}

bool SameTree(const wxXmlNode* a, const wxXmlNode* b)
{
    for (; a && b; a = a->GetNext(), b = b->GetNext())
    {
        if (a->GetType() != b->GetType() || a->GetName() != b->GetName() || a->GetContent() != b->GetContent() ||
            a->GetLineNumber() != b->GetLineNumber())
            return false;
        const wxXmlAttribute* x = a->GetAttributes();
        const wxXmlAttribute* y = b->GetAttributes();
        for (; x && y; x = x->GetNext(), y = y->GetNext())
        {
            if (x->GetName() != y->GetName() || x->GetValue() != y->GetValue())
                return false;
        }
        if (x || y || !SameTree(a->GetChildren(), b->GetChildren()))
            return false;
    }
    return !a && !b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::Initialize();
    g_folder = FuzzSupport::MakeScratchFolder("project");
    g_path = g_folder + "/job.mosrp";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    Core::MosrProject project;
    if (project.LoadProject(wxString::FromUTF8(g_path.c_str())))
    {
        Data::DataSet dataSet;
        Data::DataCollector_Project(&dataSet, &project).CollectData();
    }
    else if (project.GetLastError().empty())
        std::abort();

    // The library's loader reads in pieces of at least 1 KiB; below that it sees the same
    // single piece. It does not expand entities, so documents with a DTD differ on purpose.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= 1024 || text.find("<!DOCTYPE") != std::string::npos || text.find("encoding") != std::string::npos)
        return 0;
    wxXmlDocument ours;
    const Core::ProjectXmlLoader::Result result = Core::ProjectXmlLoader::Parse(text.data(), text.size(), ours);
    if (result == Core::ProjectXmlLoader::Result::TooDeep)
        return 0;
    wxXmlDocument theirs;
    wxMemoryInputStream stream(text.data(), text.size());
    const bool loaded = theirs.Load(stream, "UTF-8");
    if (loaded != (result == Core::ProjectXmlLoader::Result::Loaded))
        std::abort();
    if (loaded && !SameTree(theirs.GetDocumentNode(), ours.GetDocumentNode()))
        std::abort();
    return 0;
}
