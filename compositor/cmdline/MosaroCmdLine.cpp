/*
 * Defines the switches of the program and the rules for combining them. InitCmdLine stores the
 * tokens and registers each switch, keeping its pointer in a member; the inherited Parse then
 * fills the records, and Verify checks them through those same pointers. The order is therefore
 * InitCmdLine, Parse, Verify. The number and type of the parameters are settled in Parse, while
 * Verify deals only with which switches appear together.
 */
#include "cmdline/MosaroCmdLine.h"

#include "misc/StringEnum.h"

namespace CmdLine
{

// To be called once for each object: tokens and switches are both appended, so a second call would
// add them all again.
void MosaroCmdLine::InitCmdLine(int argc, char** argv)
{
    // This only stores the tokens and looks nothing up, so it may come before the switches are
    // registered.
    SetCommandLine(argc, argv);

    using namespace SwitchValueType;
    // All three combinations contain Optional, and so does the short form of AddSwitch. No switch
    // here is mandatory, and the inherited Verify finds none missing.
    const int optional = SwitchFlag::Optional;
    const int multiple = SwitchFlag::Optional | SwitchFlag::Multiple;
    const int hidden = SwitchFlag::Optional | SwitchFlag::Hidden;

    // Registration order is the order of the usage text.
    projectSwitch = AddSwitch("project", String, optional, 1, 1, nullptr,
        "Loads the specified project (*.mosrp) file; all switches (except -sources,$"
        "-row and -col) can still be used to override the project settings.");
    outSwitch = AddSwitch("out", String, optional, 1, 1, nullptr,
        "Sets the output image file. The output format will be chosen according to$"
        "the provided file ending.");
    sourceDirSwitch = AddSwitch("sourcedir", String, optional, 1, 1, nullptr,
        "Sets the base directory for images. If only filenames (or relative paths)$"
        "are specified for -row/-col, Mosaro will look in this folder$"
        "for the input images.");
    // Each use is one row, and its files run up to the next known switch: "-row a.png b.png -row
    // c.png" gives two records, with two values and one. The -col switch works the same way.
    rowSwitch = AddSwitch("row", String, multiple, 1, -1, nullptr,
        "Adds a row of images; cannot be used in conjunction with -col and -sources.$"
        "Use -sourcedir to set the base directory for images; to add an empty cell,$"
        "specify 'None'.");
    colSwitch = AddSwitch("col", String, multiple, 1, -1, nullptr,
        "Adds a column of images; cannot be used in conjunction with -row and$"
        "-sources. Use -sourcedir to set the base directory for images; to add an$"
        "empty cell, specify 'None'.");
    sourcesSwitch = AddSwitch("sources", String, optional, 1, 1, nullptr,
        "Sets the input images filename filter, which will be used for assembling$"
        "the input images; cannot be used in conjunction with -row and -col. The$"
        "filename filter can contain the following placeholders (see manual for$"
        "details): {row} {col} {index}; wildcards (* and ?) are supported as well.$"
        "Example: -sources Q:\\img\\myimage_r{row}_c{col}.*");
    // Takes one or two integers, so a reader has to look at the number of values to tell a single
    // one from a pair.
    indexSwitch = AddSwitch("index", Int, optional, 1, 2, nullptr,
        "When using the {index} placeholder (see -sources), this switch can be used$"
        "to restrict the index that should be assembled to the specified range.");
    // Both numbers have to be typed. The type check lets 0 through, which the text uses for the
    // count to be calculated.
    gridSwitch = AddSwitch("grid", Int, optional, 2, 2, nullptr,
        "Sets the grid size (rows, columns) of the output image. This switch has to$"
        "be used when the row and column distribution of the output image cannot be$"
        "calculated automatically (when using -sources without the {row}/{col}$"
        "placeholders, for example), or if you want to enforce a specific size. Set$"
        "either the row or column count to 0 to have that value calculated$"
        "automatically.");
    // The word is checked against the list while parsing, so one that is not in it ends Parse with
    // an error, and what is stored later is a word from the list.
    startPosSwitch = AddSwitch("startpos", Enum, optional, 1, 1, &g_GridStartPositions,
        "Sets the starting position/corner in the grid where images should be added.$"
        "Possible values are top-left (default), top-right, bottom-left and$"
        "bottom-right.");
    orderSwitch = AddSwitch("order", Enum, optional, 1, 1, &g_GridOrders,
        "Sets the order in which images should be added to the grid; this switch can$"
        "be used in conjunction with -sources when no row and column$"
        "placeholders are used. Possible values are row-first (default) and$"
        "col-first.");
    regionSizeSwitch = AddSwitch("regionsize", Int, optional, 2, 2, nullptr,
        "Sets the region size (width*height) of the input image. If specified, only$"
        "a certain region of the input image will be used; the corresponding$"
        "location of the region will be calculated automatically.");
    overlapSwitch = AddSwitch("overlap", Int, optional, 1, 1, nullptr,
        "Specifies an amount of pixels that the input images overlap each other;$"
        "this overlap will be cropped from the input images before combining them.");
    // Without parameters, only its presence counts. A token after it that has no dash is rejected
    // as unexpected.
    stackSwitch = AddSwitch("stack",
        "When this switch is specified, all input images will be stacked together on$"
        "top of each other. This should be used if the input images contain$"
        "regions of the final image and a background color or alpha$"
        "channel/transparency is present.");
    // Exactly three integers: "-transparent 255 0" ends in the error for too few parameters, and a
    // fourth number is rejected as unexpected.
    transparentSwitch = AddSwitch("transparent", Int, optional, 3, 3, nullptr,
        "Sets a transparent color for the input images in the form of Red Green$"
        "Blue (in the range of 0-255 each). Pixels with this color will not be$"
        "copied to the final image.");
    bgColorSwitch = AddSwitch("bgcolor", Int, optional, 3, 3, nullptr,
        "Sets the background color of the output image in the form of Red Green$"
        "Blue (in the range of 0-255 each). Defaults to black.");
    compressionSwitch = AddSwitch("compression", Enum, optional, 1, 1, &g_ImageCompressions,
        "Overrides the default compression type of the output image format;$"
        "possible values are: None, BZip, Fax, Group4, JPEG, LZW, RLE, Zip.");
    qualitySwitch = AddSwitch("quality", Int, optional, 1, 1, nullptr,
        "Sets the quality/compression level (in the range of 0-100) for image$"
        "formats that support it.");
    // One pair for each use. A second pair needs a second -attribute: in "-attribute A B C D" the
    // C is rejected, because the record is already full after B.
    attributeSwitch = AddSwitch("attribute", String, multiple, 2, 2, nullptr,
        "Adds an image attribute to the image (in the form of Name Value).");
    extraDataSwitch = AddSwitch("extradata", String, multiple, 3, 3, nullptr,
        "Sets a definition string when encoding the output image (in the form$"
        "of Format Key Value); the meanings of the definitions are format specific.");
    // Takes two texts and is parsed like any other switch. The description can stay empty because
    // the usage text skips hidden switches.
    convertSwitch = AddSwitch("convert", String, hidden, 2, 2, nullptr, wxString());
    helpSwitch = AddSwitch("help", "Displays this help message");
}

bool MosaroCmdLine::Verify()
{
    // Counts the records that Parse has made, so calling Verify before Parse would always end
    // here.
    if (GetValueCount() == 0)
        return SetError("No switches were passed");
    // -help needs nothing else, but its combinations are still checked.
    if (!IsGiven(helpSwitch) && !CommandLineParser::Verify())
        return false;
    // Also reached with -help, so "-help -row a.png -col b.png" is still refused.
    return CheckConflicts();
}

bool MosaroCmdLine::CheckConflicts()
{
    // With required set, first may only appear together with second; otherwise the two exclude
    // each other.
    struct Rule
    {
        const CommandLineSwitch* first;
        const CommandLineSwitch* second;
        bool required;
    };
    // Built anew on each call, because the pointers are those that InitCmdLine stored. An
    // exclusion works in both directions, so each pair is listed once. A requirement works in one:
    // -index needs -sources, but -sources may stand alone. The first broken rule is the one
    // reported, so "-row a.png -sources *.png -col b.png" names -row and -col.
    const Rule rules[] = {
        {projectSwitch, rowSwitch, false},
        {projectSwitch, colSwitch, false},
        {projectSwitch, sourcesSwitch, false},
        {rowSwitch, colSwitch, false},
        {rowSwitch, sourcesSwitch, false},
        {colSwitch, sourcesSwitch, false},
        {indexSwitch, sourcesSwitch, true},
        {regionSizeSwitch, overlapSwitch, false},
    };

    for (const Rule& rule : rules)
    {
        // Without the first switch neither kind of rule can be broken: nothing needs the second,
        // and nothing clashes with it.
        if (!IsGiven(rule.first))
            continue;
        // The second name becomes part of the format text and the first fills its "%s", giving
        // "-index must be used in conjunction with -sources". This works as long as no switch name
        // contains a percent sign.
        if (rule.required && !IsGiven(rule.second))
            return SetError("-%s must be used in conjunction with -" + rule.second->GetName(),
                            rule.first->GetName());
        if (!rule.required && IsGiven(rule.second))
            return SetError("-%s cannot be used in conjunction with -" + rule.second->GetName(),
                            rule.first->GetName());
    }
    return true;
}

} // namespace CmdLine
