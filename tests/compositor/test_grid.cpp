/*
 * Checks how ImageGrid sizes its rows and columns, and how it places, finds and releases the cells
 * of its tiles. The layout cases need no data set: a table of tile sizes becomes a list of placed
 * tiles, goes through ComputeLayout, and the sizes and totals that come back are compared with the
 * expected ones. The cell tests fill a data set, give the grid its address and call Resize before
 * CreateCells, because the grid's size decides where a start corner puts a tile. They work with
 * file names alone and load no pictures.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "data/DataSet.h"
#include "engine/ImageGrid.h"

using Engine::GridLayout;
using Engine::ImageGrid;
using Engine::LayoutRules;
using Engine::TileSize;

namespace
{

// Marks a hole in a table of tiles: LayoutOf passes on only sizes for which IsTile() holds, so the
// position stays without a tile.
const TileSize kEmpty{};

struct LayoutCase
{
    const char* name;
    std::vector<std::vector<TileSize>> tiles;
    LayoutRules rules;
    // The lengths of these two lists matter too: they tell Dense how many rows and columns to
    // compare.
    std::vector<int> rowHeights;
    std::vector<int> columnWidths;
    int64_t totalWidth;
    int64_t totalHeight;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// An inner edge costs both of its tiles the overlap. Three tiles 100 wide with overlap 10 give 90,
// 80 and 90, since the middle one has two inner edges, 260 in total.
LayoutRules Overlap(int o)
{
    LayoutRules rules;
    rules.overlap = o;
    return rules;
}

// The region is an upper limit for a tile's size, not a fixed size: with 50 x 40, a 100 x 80 tile
// counts as 50 x 40, but a 30 x 20 tile stays 30 x 20.
LayoutRules Region(int w, int h)
{
    LayoutRules rules;
    rules.regionWidth = w;
    rules.regionHeight = h;
    return rules;
}

// Stacked rows lie on top of each other, so the total height is the largest row, not the sum: rows
// of 100 and 120 give 120, not 220. Columns still add up.
LayoutRules Stacking()
{
    LayoutRules rules;
    rules.stacking = true;
    return rules;
}

// The layout of a table of tile sizes (tiles[row][column]).
GridLayout LayoutOf(const std::vector<std::vector<TileSize>>& tiles, const LayoutRules& rules)
{
    std::vector<Engine::PlacedTile> placed;
    int columnCount = 0;
    for (size_t r = 0; r < tiles.size(); ++r)
    {
        // Rows may differ in length; the longest one sets the column count.
        columnCount = std::max(columnCount, static_cast<int>(tiles[r].size()));
        for (size_t c = 0; c < tiles[r].size(); ++c)
            if (tiles[r][c].IsTile())
                placed.push_back({static_cast<int>(r), static_cast<int>(c), tiles[r][c]});
    }
    // The row count comes from the table, not from the placed tiles, so a row of holes still
    // counts as a row.
    return ImageGrid::ComputeLayout(placed, static_cast<int>(tiles.size()), columnCount, rules);
}

// Sizes of all count rows or columns; those without a tile take no space.
std::vector<int> Dense(const std::map<int, int64_t>& sizes, size_t count)
{
    // A missing key and a stored 0 look the same in the result. A key at or beyond count makes
    // at() throw, which fails the test, so a surplus row or column does not go unnoticed.
    std::vector<int> result(count, 0);
    for (const auto& entry : sizes)
        result.at(static_cast<size_t>(entry.first)) = static_cast<int>(entry.second);
    return result;
}

class GridLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GridLayoutTable, SizesFollowTheTiles)
{
    const LayoutCase& c = GetParam();
    GridLayout layout = LayoutOf(c.tiles, c.rules);
    EXPECT_EQ(Dense(layout.rowHeights, c.rowHeights.size()), c.rowHeights);
    EXPECT_EQ(Dense(layout.columnWidths, c.columnWidths.size()), c.columnWidths);
    EXPECT_EQ(layout.totalWidth, c.totalWidth);
    EXPECT_EQ(layout.totalHeight, c.totalHeight);
}

// Two cases guard the limits of int. Three columns of 1500000000 each fit, but their sum of
// 4500000000 needs the 64-bit total. An overlap of INT_MAX must bring sizes down to 0, not below.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridLayoutTable,
    ::testing::Values(
        LayoutCase{"two_tiles_of_different_size", {{{100, 80}, {120, 60}}}, {}, {80}, {100, 120}, 220, 80},
        LayoutCase{"overlap_two_tiles", {{{100, 80}, {100, 80}}}, Overlap(10), {80}, {90, 90}, 180, 80},
        LayoutCase{"overlap_three_tiles", {{{100, 80}, {100, 80}, {100, 80}}}, Overlap(10), {80}, {90, 80, 90}, 260, 80},
        LayoutCase{"overlap_both_directions",
                   {{{100, 80}, {100, 80}}, {{100, 80}, {100, 80}}}, Overlap(10), {70, 70}, {90, 90}, 180, 140},
        LayoutCase{"region_caps_rows_and_columns",
                   {{{100, 80}, {100, 80}}, {{100, 80}, {100, 80}}}, Region(50, 40), {40, 40}, {50, 50}, 100, 80},
        LayoutCase{"region_larger_than_tiles", {{{30, 20}}, {{30, 20}}}, Region(50, 40), {20, 20}, {30}, 30, 40},
        LayoutCase{"stacking_takes_the_largest", {{{200, 100}}, {{150, 120}}}, Stacking(), {100, 120}, {200}, 200, 120},
        LayoutCase{"stacking_same_size", {{{200, 100}, {200, 100}}}, Stacking(), {100}, {200, 200}, 200, 100},
        LayoutCase{"empty_row_takes_no_space",
                   {{{100, 80}, {100, 80}}, {kEmpty, kEmpty}, {{100, 80}, kEmpty}}, {}, {80, 0, 80}, {100, 100}, 200, 160},
        LayoutCase{"empty_column_takes_no_space", {{{100, 80}, kEmpty, {50, 90}}}, {}, {90}, {100, 0, 50}, 150, 90},
        LayoutCase{"sum_beyond_int",
                   {{{1500000000, 1}, {1500000000, 1}, {1500000000, 1}}}, {}, {1},
                   {1500000000, 1500000000, 1500000000}, 4500000000LL, 1},
        LayoutCase{"largest_overlap", {{{100, 80}, {100, 80}}, {{100, 80}, {100, 80}}}, Overlap(INT_MAX),
                   {0, 0}, {0, 0}, 0, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

using Rows = std::vector<std::vector<const char*>>;

// A data set whose rows hold the given names; "None" marks an empty cell.
struct GridFixture
{
    explicit GridFixture(const Rows& rows)
    {
        for (size_t r = 0; r < rows.size(); ++r)
        {
            for (size_t c = 0; c < rows[r].size(); ++c)
            {
                Data::InputFile input;
                input.row = static_cast<int>(r);
                input.column = static_cast<int>(c);
                // An empty cell still gets an entry, only without a file name. A row shorter than
                // the others has no entry at all for its missing columns; Placement shows both as
                // "-".
                input.isEmptyCell = wxString(rows[r][c]) == "None";
                if (!input.isEmptyCell)
                    input.fileName = wxFileName("/tiles", rows[r][c]);
                dataSet.inputFiles.files.push_back(input);
            }
        }
        dataSet.flags |= Data::DataSetFlag::InputFiles;
        // Tests change startPosition and the flags after this call and expect CreateCells to
        // follow them.
        grid.SetDataSet(&dataSet);
    }

    // The file name at each grid cell, "-" for an empty one.
    std::vector<std::vector<std::string>> Placement() const
    {
        // Visits every position of the grid, so it suits small grids only.
        std::vector<std::vector<std::string>> result;
        for (int r = 0; r < grid.GetRowCount(); ++r)
        {
            std::vector<std::string> row;
            for (int c = 0; c < grid.GetColumnCount(); ++c)
            {
                const ImageGrid::Cell* cell = grid.GetCell(r, c);
                // A position can be empty in two ways: no cell at all, or a cell without a value.
                Engine::ImageGridCell* tile = cell ? cell->value : nullptr;
                if (!tile)
                {
                    row.push_back("-");
                    continue;
                }
                // The tile must carry its grid position, not its data position: with start 1 in
                // two columns, data column 0 becomes column 1.
                EXPECT_EQ(tile->row, r);
                EXPECT_EQ(tile->column, c);
                EXPECT_TRUE(grid.GetCell(r, c)->isSet);
                EXPECT_FALSE(tile->image) << "a tile takes its image only when it is read";
                row.push_back(std::string(tile->GetFileName().GetFullName().utf8_str().data()));
            }
            result.push_back(row);
        }
        return result;
    }

    // Declared before the grid, so that it is destroyed after the grid that was given its address.
    Data::DataSet dataSet;
    ImageGrid grid;
};

using Placement = std::vector<std::vector<std::string>>;

// Start 1 mirrors the columns, 2 the rows and 3 both: in a 2 x 2 grid, start 3 moves "a.png" from
// (0, 0) to (1, 1).
TEST(ImageGridCells, StartCornerMapsTheDataPositions)
{
    struct Case
    {
        int start;
        Placement expected;
    };
    const Case cases[] = {
        {0, {{"a.png", "b.png"}, {"c.png", "-"}}},
        {1, {{"b.png", "a.png"}, {"-", "c.png"}}},
        {2, {{"c.png", "-"}, {"a.png", "b.png"}}},
        {3, {{"-", "c.png"}, {"b.png", "a.png"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        GridFixture f(Rows{{"a.png", "b.png"}, {"c.png"}});
        f.dataSet.startPosition = c.start;
        f.dataSet.flags |= Data::DataSetFlag::StartPosition;
        f.grid.Resize(2, 2);
        ASSERT_TRUE(f.grid.CreateCells());
        EXPECT_EQ(f.Placement(), c.expected);
    }
}

TEST(ImageGridCells, StartPositionWithoutItsFlagIsTopLeft)
{
    GridFixture f(Rows{{"a.png", "b.png", "c.png"}});
    f.dataSet.startPosition = 1;
    f.grid.Resize(1, 3);
    f.grid.CreateCells();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(f.Placement(), (Placement{{"a.png", "b.png", "c.png"}}));
}

TEST(ImageGridCells, EmptyCellsAndGridSizesOtherThanTheData)
{
    {
        GridFixture f(Rows{{"None", "a.png"}});
        f.grid.Resize(1, 2);
        f.grid.CreateCells();
        EXPECT_EQ(f.Placement(), (Placement{{"-", "a.png"}}));
    }
    {
        GridFixture f(Rows{{"a.png", "b.png"}, {"c.png", "d.png"}});
        f.grid.Resize(3, 2);
        f.grid.CreateCells();
        EXPECT_EQ(f.Placement(), (Placement{{"a.png", "b.png"}, {"c.png", "d.png"}, {"-", "-"}}));
    }
    {
        GridFixture f(Rows{{"a.png", "b.png"}, {"c.png", "d.png"}});
        // One row fewer than the data: the tiles of the second row are left out, and CreateCells
        // does not widen the grid for them.
        f.grid.Resize(1, 2);
        f.grid.CreateCells();
        EXPECT_EQ(f.Placement(), (Placement{{"a.png", "b.png"}}));
        EXPECT_EQ(f.grid.GetDimensionsText(), "    Grid dimensions: 1 row(s), 2 column(s)\n");
    }
}

TEST(ImageGridCells, HugeGridHoldsOnlyTheCellsOfItsTiles)
{
    GridFixture f(Rows{{"a.png", "None"}, {"c.png"}});
    f.dataSet.startPosition = 3;
    f.dataSet.flags |= Data::DataSetFlag::StartPosition;
    f.grid.Resize(INT_MAX, INT_MAX);
    ASSERT_TRUE(f.grid.CreateCells());
    EXPECT_EQ(f.grid.GetDimensionsText(), "    Grid dimensions: 2147483647 row(s), 2147483647 column(s)\n");
    // Rows exist only where a tile lies, in ascending order. Start 3 puts data row 0 at INT_MAX -
    // 1 and data row 1 at INT_MAX - 2, so the row of "c.png" comes first.
    ASSERT_EQ(f.grid.rows.size(), 2u);
    EXPECT_EQ(f.grid.rows[0]->index, INT_MAX - 2);
    EXPECT_EQ(f.grid.rows[0]->cells.size(), 1u);
    EXPECT_EQ(f.grid.GetCell(INT_MAX - 1, INT_MAX - 1)->value->GetFileName().GetFullName(), "a.png");
    EXPECT_EQ(f.grid.GetCell(INT_MAX - 2, INT_MAX - 1)->value->GetFileName().GetFullName(), "c.png");
    EXPECT_EQ(f.grid.GetCell(INT_MAX - 1, INT_MAX - 2), nullptr) << "an empty cell makes no cell";
}

// Counts the grid cells that are alive, to see that clearing and destroying release them.
struct CountingGrid : ImageGrid
{
    void OnDeleteCell(Cell* cell) override
    {
        // Looks at the value before the base method gets the cell, as it may be gone afterwards.
        if (cell->value)
            ++released;
        ImageGrid::OnDeleteCell(cell);
    }
    int released = 0;
};

TEST(ImageGridCells, ResizeAndClearReleaseTheTiles)
{
    Data::DataSet dataSet;
    for (int c = 0; c < 3; ++c)
    {
        Data::InputFile input;
        input.row = 0;
        input.column = c;
        input.isEmptyCell = false;
        input.fileName = wxFileName("/tiles/x.png");
        dataSet.inputFiles.files.push_back(input);
    }
    CountingGrid grid;
    grid.SetDataSet(&dataSet);
    grid.Resize(1, 3);
    grid.CreateCells();

    // Cuts off the third column and with it one tile. The count is never reset, so Clear adds the
    // other two to reach 3.
    grid.Resize(1, 2);
    EXPECT_EQ(grid.released, 1);
    EXPECT_EQ(grid.GetColumnCount(), 2);

    // The row count of 0 rejects the whole call, so the valid column count of 5 is not taken over
    // either.
    grid.Resize(0, 5);
    EXPECT_EQ(grid.GetColumnCount(), 2) << "a size below 1 changes nothing";

    grid.Clear();
    EXPECT_EQ(grid.released, 3);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
}

} // namespace
