// Temporary stand-ins for stages that are still being built elsewhere. Each
// one fails with a clear message, so that a run never reports a false success.

#include "core/MosrProject.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"
#include "engine/ImageGrid.h"

namespace
{
const char* const Pending = "This stage is not available in this build (%s)";
}

namespace Data
{

bool DataSet::SetOutputFile(const wxFileName&) { return SetError(Pending, "output file"); }
bool DataSet::SetSourceDirectory(const wxFileName&) { return SetError(Pending, "source directory"); }
bool DataSet::SetGridSize(int, int) { return SetError(Pending, "grid size"); }
bool DataSet::SetRegionSize(int, int) { return SetError(Pending, "region size"); }
bool DataSet::SetOverlap(int) { return SetError(Pending, "overlap"); }
bool DataSet::SetBackgroundColor(int, int, int) { return SetError(Pending, "background color"); }
bool DataSet::SetTransparentColor(int, int, int) { return SetError(Pending, "transparent color"); }
bool DataSet::SetStartPosition(int) { return SetError(Pending, "start position"); }
bool DataSet::SetGridOrder(int) { return SetError(Pending, "grid order"); }
bool DataSet::SetCompression(int) { return SetError(Pending, "compression"); }
bool DataSet::SetQuality(int) { return SetError(Pending, "quality"); }
bool DataSet::AddAttribute(const wxString&, const wxString&) { return SetError(Pending, "attribute"); }
bool DataSet::AddExtraData(const wxString&, const wxString&, const wxString&)
{
    return SetError(Pending, "extra data");
}
bool DataSet::AddInputFile(int, int, int, const wxFileName&) { return SetError(Pending, "input file"); }
bool DataSet::SetSources(int, int, const wxFileName&) { return SetError(Pending, "sources"); }
bool DataSet::Verify() { return SetError(Pending, "data set check"); }
wxString DataSet::GetSummary() const { return wxString(); }

int DataSetInputFiles::GetRowCount() const { return 0; }
int DataSetInputFiles::GetColumnCount() const { return 0; }
bool DataSetInputFiles::AssignGridPositions(bool, bool, bool, int, int, int)
{
    return SetError(Pending, "grid positions");
}

bool DataCollector_Project::CollectData() { return dataSet->SetError(Pending, "project data"); }

} // namespace Data

namespace Core
{

void MosrSettings::ClearSettings() {}
bool MosrProject::LoadProject(const wxString&)
{
    lastError = "This stage is not available in this build (project file)";
    return false;
}

} // namespace Core

namespace Engine
{

ImageGrid::ImageGrid() = default;
ImageGrid::~ImageGrid() { Clear(); }
void ImageGrid::OnDeleteCell(Cell*) {}
bool ImageGrid::CreateCells() { return true; }
wxString ImageGrid::GetDimensionsText() const { return wxString(); }
bool ImageGrid::PreloadImages() { return SetError(Pending, "pre-loading"); }
bool ImageGrid::CreateCompoundImage() { return SetError(Pending, "compound image"); }

} // namespace Engine
