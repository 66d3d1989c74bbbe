#pragma once

#include <algorithm>
#include <vector>

#include "misc/Object.h"

namespace Misc
{

// A grid of rows and columns in which only the cells that were given a value exist: a
// grid of millions of positions costs only what its few filled cells cost. A cell tells
// its matrix when it dies.
template <typename T>
class Matrix : public Object
{
public:
    class Cell
    {
    public:
        Cell(Matrix* matrix, int column) : matrix(matrix), value(matrix->defaultValue), column(column) {}
        virtual ~Cell() { matrix->OnDeleteCell(this); }

        Matrix* matrix;
        T value;
        bool isSet = false;
        int column;
    };

    // The cells of one row that exist, left to right.
    class Row
    {
    public:
        Row(Matrix* matrix, int index) : matrix(matrix), index(index) {}
        virtual ~Row() { DeleteAll(cells); }

        // The cell at a column, or null where none exists.
        Cell* FindCell(int column) const
        {
            auto at = LowerBound(column);
            return at != cells.end() && (*at)->column == column ? *at : nullptr;
        }

        // The cell at a column, made when it does not exist yet.
        Cell* GetOrAddCell(int column)
        {
            auto at = LowerBound(column);
            if (at != cells.end() && (*at)->column == column)
                return *at;
            return *cells.insert(at, new Cell(matrix, column));
        }

        // Deletes the cells at this column and to the right of it.
        void RemoveCellsFrom(int column)
        {
            while (!cells.empty() && cells.back()->column >= column)
            {
                Cell* cell = cells.back();
                cells.pop_back();
                delete cell;
            }
        }

        Matrix* matrix;
        int index;
        std::vector<Cell*> cells;

    private:
        typename std::vector<Cell*>::const_iterator LowerBound(int column) const
        {
            return std::lower_bound(cells.begin(), cells.end(), column,
                                    [](const Cell* cell, int c) { return cell->column < c; });
        }
    };

    explicit Matrix(T defaultValue = T()) : defaultValue(defaultValue) {}
    ~Matrix() override { Clear(); }

    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int GetColumnCount() const { return columnCount; }
    int GetRowCount() const { return rowCount; }

    // The size read as (columns, rows).
    void GetSize(int& columns, int& rows) const
    {
        columns = columnCount;
        rows = rowCount;
    }

    // Both counts must be at least 1; otherwise nothing changes. Cells outside the new
    // size are deleted.
    void Resize(int newRowCount, int newColumnCount)
    {
        if (newRowCount < 1 || newColumnCount < 1)
            return;
        while (!rows.empty() && rows.back()->index >= newRowCount)
            DeleteLastRow();
        for (Row* row : rows)
            row->RemoveCellsFrom(newColumnCount);
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](Row* row) {
                                      if (!row->cells.empty())
                                          return false;
                                      delete row;
                                      return true;
                                  }),
                   rows.end());
        rowCount = newRowCount;
        columnCount = newColumnCount;
    }

    // The cell at a position, or null where none exists.
    Cell* GetCell(int row, int column) const
    {
        auto at = LowerBound(row);
        return at != rows.end() && (*at)->index == row ? (*at)->FindCell(column) : nullptr;
    }

    // Stores a value at a position inside the matrix, making its cell; null outside.
    Cell* SetCell(int row, int column, T value)
    {
        if (row < 0 || row >= rowCount || column < 0 || column >= columnCount)
            return nullptr;
        auto at = LowerBound(row);
        if (at == rows.end() || (*at)->index != row)
            at = rows.insert(at, new Row(this, row));
        Cell* cell = (*at)->GetOrAddCell(column);
        cell->value = value;
        cell->isSet = true;
        return cell;
    }

    void Clear()
    {
        DeleteAll(rows);
        rowCount = 0;
        columnCount = 0;
    }

    // Called by every cell while it is being deleted.
    virtual void OnDeleteCell(Cell* /*cell*/) {}

    // The rows that hold at least one cell, top to bottom.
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

private:
    typename std::vector<Row*>::const_iterator LowerBound(int row) const
    {
        return std::lower_bound(rows.begin(), rows.end(), row,
                                [](const Row* r, int index) { return r->index < index; });
    }

    void DeleteLastRow()
    {
        Row* last = rows.back();
        rows.pop_back();
        delete last;
    }

    int rowCount = 0;
    int columnCount = 0;
};

} // namespace Misc
