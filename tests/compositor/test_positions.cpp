#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/InputFile.h"

namespace
{

struct Input
{
    const char* name;
    int row;
    int column;
    int index;
};

// Records named by their input, so that the result shows where each went.
Data::DataSetInputFiles MakeList(const std::vector<Input>& inputs)
{
    Data::DataSetInputFiles list;
    for (const Input& input : inputs)
    {
        Data::InputFile file;
        file.fileName = wxFileName(input.name);
        file.isEmptyCell = false;
        file.row = input.row;
        file.column = input.column;
        file.index = input.index;
        list.files.push_back(file);
    }
    return list;
}

// "name@row,col" for every record in list order.
std::string Layout(const Data::DataSetInputFiles& list)
{
    std::string text;
    for (const Data::InputFile& file : list.files)
    {
        if (!text.empty())
            text += ' ';
        text += std::string(file.fileName.GetFullName().utf8_str()) + '@' + std::to_string(file.row) + ',' +
                std::to_string(file.column);
    }
    return text;
}

} // namespace

struct PositionCase
{
    const char* label;
    std::vector<Input> inputs;
    int order;
    int gridColumns;
    int gridRows;
    const char* layout;
    int rows;
    int columns;
};

class AssignGridPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(AssignGridPositions, LaysOutAndRenumbersDensely)
{
    const PositionCase& c = GetParam();
    Data::DataSetInputFiles list = MakeList(c.inputs);
    bool rows = false, columns = false, index = false;
    for (const Input& input : c.inputs)
    {
        rows |= input.row != -1;
        columns |= input.column != -1;
        index |= input.index != -1;
    }

    ASSERT_TRUE(list.AssignGridPositions(rows, columns, index, c.order, c.gridColumns, c.gridRows));
    EXPECT_EQ(Layout(list), c.layout);
    EXPECT_EQ(list.GetRowCount(), c.rows);
    EXPECT_EQ(list.GetColumnCount(), c.columns);
    for (const Data::InputFile& file : list.files)
        EXPECT_EQ(file.index, -1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AssignGridPositions, ::testing::Values(
    // Two -row lists of three and one entries.
    PositionCase{"RowLists", {{"a", 0, 0, -1}, {"b", 0, 1, -1}, {"c", 0, 2, -1}, {"d", 1, 0, -1}},
                 0, 0, 0, "a@0,0 b@0,1 c@0,2 d@1,0", 2, 3},
    // Two -col lists of one and two entries: the lower entry of the second
    // list moves to the left edge of its row.
    PositionCase{"ColumnLists", {{"a", 0, 0, -1}, {"b", 0, 1, -1}, {"c", 1, 1, -1}},
                 0, 0, 0, "a@0,0 b@0,1 c@1,0", 2, 2},
    PositionCase{"ColumnListsWithEmptyCell",
                 {{"a", 0, 0, -1}, {"None", 1, 0, -1}, {"b", 0, 1, -1}, {"c", 1, 1, -1}},
                 0, 0, 0, "a@0,0 b@0,1 None@1,0 c@1,1", 2, 2},
    // Numbered by column only: two files in column 0, three in column 1.
    PositionCase{"ColumnsOnly",
                 {{"p", -1, 0, -1}, {"q", -1, 1, -1}, {"r", -1, 0, -1}, {"s", -1, 1, -1}, {"t", -1, 1, -1}},
                 0, 0, 0, "p@0,0 q@0,1 r@1,0 s@1,1 t@2,0", 3, 2},
    // Numbered by row only, with gaps and a repeat, listed out of order.
    PositionCase{"RowsOnly", {{"b", 7, -1, -1}, {"a", 3, -1, -1}, {"c", 7, -1, -1}},
                 0, 0, 0, "a@0,0 b@1,0 c@1,1", 2, 2},
    // Rows with an index: equal rows are ordered by the index.
    PositionCase{"RowsThenIndex", {{"a", 1, -1, 5}, {"b", 0, -1, 9}, {"c", 1, -1, 2}},
                 0, 0, 0, "b@0,0 c@1,0 a@1,1", 2, 2},
    PositionCase{"ColumnsThenIndex", {{"a", -1, 0, 8}, {"b", -1, 0, 1}, {"c", -1, 1, 0}},
                 0, 0, 0, "b@0,0 c@0,1 a@1,0", 2, 2},
    // Without numbers: -grid 0x4, Row-First.
    PositionCase{"RowFirst",
                 {{"a", -1, -1, -1}, {"b", -1, -1, -1}, {"c", -1, -1, -1},
                  {"d", -1, -1, -1}, {"e", -1, -1, -1}, {"f", -1, -1, -1}},
                 0, 4, 0, "a@0,0 b@0,1 c@0,2 d@0,3 e@1,0 f@1,1", 2, 4},
    // Without numbers: -grid 2x0, Col-First.
    PositionCase{"ColFirst",
                 {{"a", -1, -1, -1}, {"b", -1, -1, -1}, {"c", -1, -1, -1},
                  {"d", -1, -1, -1}, {"e", -1, -1, -1}, {"f", -1, -1, -1}},
                 1, 0, 2, "a@0,0 c@0,1 e@0,2 b@1,0 d@1,1 f@1,2", 2, 3},
    // Col-First with the rows worked out, rounded up: five inputs on 2 columns.
    PositionCase{"ColFirstRowsWorkedOut",
                 {{"a", -1, -1, -1}, {"b", -1, -1, -1}, {"c", -1, -1, -1}, {"d", -1, -1, -1}, {"e", -1, -1, -1}},
                 1, 2, 0, "a@0,0 d@0,1 b@1,0 e@1,1 c@2,0", 3, 2},
    // Index only, listed 5, 2, 9: sorted before the layout.
    PositionCase{"IndexOnly", {{"five", -1, -1, 5}, {"two", -1, -1, 2}, {"nine", -1, -1, 9}},
                 0, 3, 0, "two@0,0 five@0,1 nine@0,2", 1, 3},
    // Two files at the same position end side by side in list order.
    PositionCase{"SharedPosition", {{"a", 1, 1, -1}, {"b", 1, 1, -1}},
                 0, 0, 0, "a@0,0 b@0,1", 1, 2},
    // Sparse numbers close up into a dense grid.
    PositionCase{"Gaps", {{"x", 4, 9, -1}, {"y", 2, 5, -1}, {"z", 4, 3, -1}},
                 0, 0, 0, "y@0,0 z@1,0 x@1,1", 2, 2}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.label); });

TEST(AssignGridPositions, FailsWithoutNumbersAndWithoutGridSize)
{
    Data::DataSetInputFiles list = MakeList({{"b", -1, -1, 2}, {"a", -1, -1, 1}});
    EXPECT_FALSE(list.AssignGridPositions(false, false, true, 0, 0, 0));
    // The sort has already run.
    EXPECT_EQ(Layout(list), "a@-1,-1 b@-1,-1");
}

TEST(DataSetInputFiles, CountsDistinctNumbersWithoutTheNoneMark)
{
    Data::DataSetInputFiles list = MakeList({{"a", 0, 0, -1}, {"b", 0, 3, -1}, {"c", 2, 0, -1}, {"d", -1, -1, -1}});
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetColumnCount(), 2);
}
