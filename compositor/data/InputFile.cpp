#include "data/InputFile.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace Data
{

namespace
{

using SortKey = std::pair<int, int>;

// Orders the records by a two-part key. Records with equal keys keep their
// list order: the same result as inserting each record, in list order, before
// the first placed record with a strictly greater key.
template <typename KeyOf>
void StableSortByKey(std::vector<InputFile>& files, KeyOf keyOf)
{
    std::stable_sort(files.begin(), files.end(),
                     [&keyOf](const InputFile& a, const InputFile& b) { return keyOf(a) < keyOf(b); });
}

} // namespace

int DataSetInputFiles::GetRowCount() const
{
    std::set<int> rows;
    for (const InputFile& file : files)
        if (file.row != -1)
            rows.insert(file.row);
    return static_cast<int>(rows.size());
}

int DataSetInputFiles::GetColumnCount() const
{
    std::set<int> columns;
    for (const InputFile& file : files)
        if (file.column != -1)
            columns.insert(file.column);
    return static_cast<int>(columns.size());
}

bool DataSetInputFiles::AssignGridPositions(bool explicitRows, bool explicitColumns,
                                            bool explicitIndex, int order, int gridColumns,
                                            int gridRows)
{
    SortFiles(explicitRows, explicitColumns, explicitIndex);

    // Without row or column numbers the grid size decides the layout; a missing
    // count is worked out from the number of records.
    const bool numbered = explicitRows || explicitColumns;
    if (!numbered)
    {
        if (gridRows == 0 && gridColumns == 0)
            return false;
        // In 64 bits: with a grid size near the largest int the sums would overflow.
        const int64_t count = static_cast<int64_t>(files.size());
        if (gridRows == 0)
            gridRows = static_cast<int>((count + gridColumns - 1) / gridColumns);
        if (gridColumns == 0)
            gridColumns = static_cast<int>((count + gridRows - 1) / gridRows);
    }

    // Give every record its position in list order.
    int counter = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        InputFile& file = files[i];
        if (explicitRows && explicitColumns)
        {
            // Both numbers given: they stay.
        }
        else if (explicitColumns)
        {
            if (i > 0 && file.column != files[i - 1].column)
                counter = 0;
            file.row = counter++;
        }
        else if (explicitRows)
        {
            if (i > 0 && file.row != files[i - 1].row)
                counter = 0;
            file.column = counter++;
        }
        else if (order == 1)
        {
            // Col-First: fill each column from the top.
            file.column = static_cast<int>(i) / gridRows;
            file.row = static_cast<int>(i) % gridRows;
        }
        else
        {
            // Row-First: fill each row from the left.
            file.row = static_cast<int>(i) / gridColumns;
            file.column = static_cast<int>(i) % gridColumns;
        }
        file.index = -1;
    }

    SortByGridPosition();
    NormalizeGridPositions();
    return true;
}

void DataSetInputFiles::SortFiles(bool byRow, bool byColumn, bool byIndex)
{
    if ((byRow && byColumn) || (!byRow && !byColumn && !byIndex))
        return;

    if (byRow || byColumn)
    {
        // The row or the column number, then the index when there is one.
        StableSortByKey(files, [byRow, byIndex](const InputFile& file) {
            return SortKey(byRow ? file.row : file.column, byIndex ? file.index : 0);
        });
    }
    else
    {
        StableSortByKey(files, [](const InputFile& file) { return SortKey(file.index, 0); });
    }
}

void DataSetInputFiles::SortByGridPosition()
{
    StableSortByKey(files, [](const InputFile& file) { return SortKey(file.row, file.column); });
}

void DataSetInputFiles::NormalizeGridPositions()
{
    // Rows are numbered densely from 0, and each row's cells from column 0,
    // whatever gaps the numbers had before.
    int row = -1;
    int column = 0;
    int previousRow = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        InputFile& file = files[i];
        const int originalRow = file.row;
        if (i == 0 || originalRow != previousRow)
        {
            ++row;
            column = 0;
        }
        previousRow = originalRow;
        file.row = row;
        file.column = column++;
    }
}

} // namespace Data
