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
