#pragma once

#include <vector>
#include <wx/filename.h>

#include "misc/Object.h"

namespace Data
{

// One input of a job: a resolved path or an empty cell, with optional numbers.
struct InputFile
{
    wxFileName fileName;
    int row = -1;
    int column = -1;
    int index = -1;
    bool isEmptyCell = true;
};

// The ordered list of input records and the assignment of their grid positions.
class DataSetInputFiles : public Object
{
public:
    int GetRowCount() const;
    int GetColumnCount() const;

    bool AssignGridPositions(bool explicitRows, bool explicitColumns, bool explicitIndex,
                             int order, int gridColumns, int gridRows);

    void SortFiles(bool byRow, bool byColumn, bool byIndex);
    void SortByGridPosition();
    void NormalizeGridPositions();

    std::vector<InputFile> files;
};

} // namespace Data
