/*
 * Carries the parsed switch values into the data set through the setters that check them.
 * CollectData takes the switches in a fixed order and leaves at the first value a setter refuses;
 * what was stored before it stays in the set. A switch that was not given is passed over, which
 * keeps the default or the value an earlier collector stored. The small helpers turn a switch
 * value into the number, text or file record that a setter takes.
 */
#include "cmdline/MosaroCmdLine.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"
#include "misc/StringEnum.h"

namespace Data
{

namespace
{

using CmdLine::CommandLineSwitch;
using CmdLine::CommandLineValue;

int IntValue(const CommandLineSwitch* sw, int index)
{
    return static_cast<int>(sw->GetValue(index).GetLong());
}

wxString TextValue(const CommandLineSwitch* sw, int index)
{
    return sw->GetValue(index).GetString();
}

// The text is looked up in the table for its number. The setter that receives the number checks it
// with HasValue against the same kind of table, so both sides must name the same one.
int EnumValue(const Misc::StringEnum& table, const CommandLineSwitch* sw)
{
    return static_cast<int>(table.GetValue(TextValue(sw, 0), 0L).GetLong());
}

// Each entry of the k-th list goes to row k (row mode) or column k (column mode).
bool CollectInputFiles(DataSet* dataSet, bool rowMode, const std::vector<CommandLineValue*>& lists)
{
    // Row lists (a, b) and (c) put a at 0,0, b at 0,1 and c at 1,0; as column lists they put b at
    // 1,0 and c at 0,1. Lists may differ in length.
    for (size_t k = 0; k < lists.size(); ++k)
    {
        const CommandLineValue* list = lists[k];
        for (int i = 0; i < list->GetValueCount(); ++i)
        {
            const int row = rowMode ? static_cast<int>(k) : i;
            const int column = rowMode ? i : static_cast<int>(k);
            if (!dataSet->AddInputFile(row, column, -1, wxFileName(list->GetValue(i).GetString())))
                return false;
        }
    }
    return true;
}

} // namespace

bool DataCollector_CmdLine::CollectData()
{
    const CmdLine::MosaroCmdLine& cl = *cmdLine;

    // The output file and the source folder come before the lists, which are resolved against it.
    if (cl.IsGiven(cl.outSwitch) && !dataSet->SetOutputFile(wxFileName(TextValue(cl.outSwitch, 0))))
        return false;
    if (cl.IsGiven(cl.sourceDirSwitch) &&
        !dataSet->SetSourceDirectory(wxFileName(TextValue(cl.sourceDirSwitch, 0))))
        return false;

    // Both kinds of list may be given together. A cell named by both then has two records, and
    // GetInputFile finds the row list's one first because it is added first.
    if (cl.IsGiven(cl.rowSwitch) && !CollectInputFiles(dataSet, true, cl.rowSwitch->GetValues()))
        return false;
    if (cl.IsGiven(cl.colSwitch) && !CollectInputFiles(dataSet, false, cl.colSwitch->GetValues()))
        return false;

    if (cl.IsGiven(cl.sourcesSwitch))
    {
        // -1 leaves a side open: a lone 3 keeps index 3 and above, while 3 and 7 keep 3 to 7. The
        // index switch is read only together with the sources switch.
        int lower = -1;
        int upper = -1;
        if (cl.IsGiven(cl.indexSwitch))
        {
            lower = IntValue(cl.indexSwitch, 0);
            if (cl.values.FindValue(cl.indexSwitch)->GetValueCount() == 2)
                upper = IntValue(cl.indexSwitch, 1);
        }
        if (!dataSet->SetSources(lower, upper, wxFileName(TextValue(cl.sourcesSwitch, 0))))
            return false;
    }

    if (cl.IsGiven(cl.gridSwitch) &&
        !dataSet->SetGridSize(IntValue(cl.gridSwitch, 0), IntValue(cl.gridSwitch, 1)))
        return false;
    if (cl.IsGiven(cl.startPosSwitch) &&
        !dataSet->SetStartPosition(EnumValue(g_GridStartPositions, cl.startPosSwitch)))
        return false;
    if (cl.IsGiven(cl.orderSwitch) && !dataSet->SetGridOrder(EnumValue(g_GridOrders, cl.orderSwitch)))
        return false;
    if (cl.IsGiven(cl.regionSizeSwitch) &&
        !dataSet->SetRegionSize(IntValue(cl.regionSizeSwitch, 0), IntValue(cl.regionSizeSwitch, 1)))
        return false;
    if (cl.IsGiven(cl.overlapSwitch) && !dataSet->SetOverlap(IntValue(cl.overlapSwitch, 0)))
        return false;

    // Stacking can only be switched on from the command line.
    if (cl.IsGiven(cl.stackSwitch))
    {
        // Flag and field are set together, because GetSummary looks at the flag alone.
        dataSet->flags |= DataSetFlag::Stack;
        dataSet->stack = true;
    }

    if (cl.IsGiven(cl.transparentSwitch) &&
        !dataSet->SetTransparentColor(IntValue(cl.transparentSwitch, 0),
                                      IntValue(cl.transparentSwitch, 1),
                                      IntValue(cl.transparentSwitch, 2)))
        return false;
    if (cl.IsGiven(cl.bgColorSwitch) &&
        !dataSet->SetBackgroundColor(IntValue(cl.bgColorSwitch, 0), IntValue(cl.bgColorSwitch, 1),
                                     IntValue(cl.bgColorSwitch, 2)))
        return false;
    if (cl.IsGiven(cl.compressionSwitch) &&
        !dataSet->SetCompression(EnumValue(g_ImageCompressions, cl.compressionSwitch)))
        return false;
    if (cl.IsGiven(cl.qualitySwitch) && !dataSet->SetQuality(IntValue(cl.qualitySwitch, 0)))
        return false;

    // No IsGiven test stands here, since a list without entries adds nothing. Repeated names stay
    // separate entries in the order given.
    for (const CommandLineValue* attribute : cl.attributeSwitch->GetValues())
        if (!dataSet->AddAttribute(attribute->GetValue(0).GetString(), attribute->GetValue(1).GetString()))
            return false;
    for (const CommandLineValue* extra : cl.extraDataSwitch->GetValues())
        if (!dataSet->AddExtraData(extra->GetValue(0).GetString(), extra->GetValue(1).GetString(),
                                   extra->GetValue(2).GetString()))
            return false;

    return true;
}

} // namespace Data
