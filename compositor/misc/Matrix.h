#pragma once

#include <vector>

#include "misc/Object.h"

namespace Misc
{

// A grid of cells in rows of equal length; a cell tells its matrix when it dies.
template <typename T>
class Matrix : public Object
{
public:
    class Cell
    {
    public:
        explicit Cell(Matrix* matrix) : matrix(matrix), value(matrix->defaultValue) {}
        virtual ~Cell() { matrix->OnDeleteCell(this); }

        Matrix* matrix;
        T value;
        bool isSet = false;
    };

    class Row
    {
    public:
        explicit Row(Matrix* matrix) : matrix(matrix) {}
        virtual ~Row() { DeleteAll(cells); }

        void Resize(int columns)
        {
            while (static_cast<int>(cells.size()) > columns)
                RemoveCell(static_cast<int>(cells.size()) - 1);
            while (static_cast<int>(cells.size()) < columns)
                AddCell();
        }

        Cell* AddCell()
        {
            cells.push_back(new Cell(matrix));
            return cells.back();
        }

        bool RemoveCell(int index)
        {
            if (index < 0 || index >= static_cast<int>(cells.size()) || !cells[index])
                return false;
            Cell* cell = cells[index];
            cells.erase(cells.begin() + index);
            delete cell;
            return true;
        }

        Matrix* matrix;
        std::vector<Cell*> cells;
    };

    explicit Matrix(T defaultValue = T()) : defaultValue(defaultValue) {}
    ~Matrix() override { Clear(); }

    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int GetColumnCount() const { return rows.empty() ? 0 : static_cast<int>(rows.front()->cells.size()); }
    int GetRowCount() const { return static_cast<int>(rows.size()); }

    // The size read as (columns, rows).
    void GetSize(int& columnCount, int& rowCount) const
    {
        columnCount = GetColumnCount();
        rowCount = GetRowCount();
    }

    // Both counts must be at least 1; otherwise nothing changes.
    void Resize(int rowCount, int columnCount)
    {
        if (rowCount < 1 || columnCount < 1)
            return;
        while (static_cast<int>(rows.size()) != rowCount)
        {
            if (static_cast<int>(rows.size()) < rowCount)
                rows.push_back(CreateRow(columnCount));
            else
            {
                Row* last = rows.back();
                rows.pop_back();
                delete last;
            }
        }
        for (Row* row : rows)
            row->Resize(columnCount);
    }

    // A new row of this matrix (not appended); -1 takes the first row's length.
    Row* CreateRow(int columns)
    {
        if (columns == -1)
        {
            if (rows.empty() || rows.front()->cells.empty())
                return nullptr;
            columns = static_cast<int>(rows.front()->cells.size());
        }
        if (columns < 1)
            return nullptr;
        Row* row = new Row(this);
        for (int i = 0; i < columns; ++i)
            row->AddCell();
        return row;
    }

    void Clear() { DeleteAll(rows); }

    Cell* GetCell(int row, int column) const { return rows[row]->cells[column]; }

    // Called by every cell while it is being deleted.
    virtual void OnDeleteCell(Cell* /*cell*/) {}

    std::vector<Row*> rows;
    T defaultValue;

protected:
    template <typename P>
    static void DeleteAll(std::vector<P*>& list)
    {
        while (!list.empty())
        {
            P* element = list.back();
            list.pop_back();
            delete element;
        }
    }
};

} // namespace Misc
