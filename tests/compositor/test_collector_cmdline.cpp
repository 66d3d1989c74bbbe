/*
 * Feeds command lines through the parser and the data collector and checks what ends up in the
 * data set. Collected does the whole run in its constructor, so a test builds one and then
 * compares its public fields. Parsing and collecting are reported apart, because a command line
 * can parse well and still hold a value that the collector rejects. On a failed expectation the
 * data set's last error is printed as the reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/MosaroCmdLine.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"

namespace
{

// Parses the arguments and collects them into a fresh data set.
struct Collected
{
    explicit Collected(const std::vector<std::string>& arguments)
    {
        storage.push_back("mosr");
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        // The pointers are taken after the last string was added: a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (std::string& s : storage)
            argv.push_back(s.data());
        cmdLine.InitCmdLine(static_cast<int>(argv.size()), argv.data());
        parsed = cmdLine.Parse() && cmdLine.Verify();
        Data::DataCollector_CmdLine collector(&dataSet, &cmdLine);
        // Nothing is collected from a command line that failed to parse, so collected implies
        // parsed.
        collected = parsed && collector.CollectData();
    }

    // Each input record as name@row,column.
    std::string Inputs() const
    {
        std::string text;
        for (const Data::InputFile& file : dataSet.inputFiles.files)
        {
            if (!text.empty())
                text += " ";
            text += std::string(file.fileName.GetFullName().utf8_str()) + "@" +
                    std::to_string(file.row) + "," + std::to_string(file.column);
        }
        return text;
    }

    // argv points into these strings, so they must not be changed or moved afterwards.
    std::vector<std::string> storage;
    std::vector<char*> argv;
    CmdLine::MosaroCmdLine cmdLine;
    Data::DataSet dataSet;
    bool parsed = false;
    bool collected = false;
};

TEST(CollectorCmdLine, RowsAndColumnsGiveTransposedPositions)
{
    Collected rows({"-row", "a.png", "b.png", "-row", "c.png"});
    ASSERT_TRUE(rows.collected) << rows.dataSet.GetLastError();
    // A repeated -row begins the next row and the column starts again at 0, so c.png gets 1,0.
    EXPECT_EQ(rows.Inputs(), "a.png@0,0 b.png@0,1 c.png@1,0");
    EXPECT_TRUE(rows.dataSet.hasExplicitRows);

    Collected columns({"-col", "a.png", "b.png", "-col", "c.png"});
    ASSERT_TRUE(columns.collected) << columns.dataSet.GetLastError();
    EXPECT_EQ(columns.Inputs(), "a.png@0,0 b.png@1,0 c.png@0,1");
}

TEST(CollectorCmdLine, EnumNamesAreLookedUpWithoutRegardToCase)
{
    Collected c({"-row", "a.png", "-startpos", "bottom-right", "-order", "COL-FIRST",
                 "-compression", "zip"});
    ASSERT_TRUE(c.collected) << c.dataSet.GetLastError();
    EXPECT_EQ(c.dataSet.startPosition, 3);
    EXPECT_EQ(c.dataSet.gridOrder, 1);
    EXPECT_EQ(c.dataSet.compression, 13);
    EXPECT_TRUE(c.dataSet.HasFlag(Data::DataSetFlag::StartPosition));
    EXPECT_TRUE(c.dataSet.HasFlag(Data::DataSetFlag::Compression));
}

TEST(CollectorCmdLine, FirstRejectedValueStopsTheCollection)
{
    // The overlap of 0 is refused first, so the values after it are not stored.
    Collected c({"-row", "a.png", "-overlap", "0", "-quality", "500", "-bgcolor", "1", "2", "3"});
    EXPECT_TRUE(c.parsed);
    EXPECT_FALSE(c.collected);
    EXPECT_EQ(c.dataSet.GetLastError(), "The overlap value is invalid (0)");
    EXPECT_FALSE(c.dataSet.HasFlag(Data::DataSetFlag::Quality));
    EXPECT_FALSE(c.dataSet.HasFlag(Data::DataSetFlag::BackgroundColor));
    // The input files were stored before the overlap was looked at, and they stay.
    EXPECT_TRUE(c.dataSet.HasFlag(Data::DataSetFlag::InputFiles));
}

TEST(CollectorCmdLine, ValuesStackColoursAndRepeatedSwitches)
{
    Collected c({"-row", "a.png", "-stack", "-transparent", "1", "2", "3", "-bgcolor", "4", "5", "6",
                 "-regionsize", "20", "30", "-grid", "2", "0", "-quality", "90",
                 "-attribute", "Comment", "one", "-attribute", "Comment", "two",
                 "-extradata", "png", "compression-level", "9"});
    ASSERT_TRUE(c.collected) << c.dataSet.GetLastError();
    const Data::DataSet& d = c.dataSet;
    EXPECT_TRUE(d.stack);
    EXPECT_TRUE(d.HasFlag(Data::DataSetFlag::Stack));
    EXPECT_EQ(d.transparentColor.red, 1);
    EXPECT_EQ(d.transparentColor.blue, 3);
    EXPECT_EQ(d.backgroundColor.red, 4);
    EXPECT_EQ(d.backgroundColor.blue, 6);
    EXPECT_EQ(d.regionWidth, 20);
    EXPECT_EQ(d.regionHeight, 30);
    EXPECT_EQ(d.gridRows, 2);
    // A grid dimension of 0 is accepted and stored as it is.
    EXPECT_EQ(d.gridColumns, 0);
    EXPECT_EQ(d.quality, 90);
    // The same attribute name given twice yields two entries in the order given, not one
    // overwritten value.
    ASSERT_EQ(d.attributes.size(), 2u);
    EXPECT_EQ(d.attributes[0].value, "one");
    EXPECT_EQ(d.attributes[1].value, "two");
    ASSERT_EQ(d.extraData.size(), 1u);
    EXPECT_EQ(d.extraData[0].key, "compression-level");
}

} // namespace
