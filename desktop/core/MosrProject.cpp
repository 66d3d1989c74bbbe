/*
 * Turns a settings record into the XML of a project file and back. A save builds the whole text in
 * memory from the flagged items and then puts it on disk in one step. A load has ProjectFileReader
 * parse the file into the document member, checks the root's type and version, and then reads
 * rows, tray and options into the same settings record that a save takes its values from. The
 * readers add to that record without clearing it first, and the last one verifies the result. A
 * refusal passes through SetError, so the caller gets false and finds the reason in GetLastError.
 */
#include "core/MosrProject.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/ProjectFileReader.h"

namespace Core
{

// The messages for refused files name the limits.
static_assert(ProjectFileReader::MaxFileSize == 67108864 && ProjectFileReader::MaxDepth == 32 &&
              ProjectFileReader::MaxAttributes == 64);

namespace
{

// Looks the text up at run time in the context "Project". The literals passed in are marked with
// QT_TRANSLATE_NOOP under the same context, because the translation tools cannot see through this
// wrapper.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Project", text);
}

// Gives the six-digit form, which ParseColor accepts on the way back: red 255, green 128, blue 0
// becomes "#ff8000". Alpha is not kept.
QString ColorText(const QColor& color)
{
    return color.name(QColor::HexRgb).toLower();
}

// A colour as a project file may name it: "#" with 3, 6, 9 or 12 hexadecimal digits, or a
// keyword of the SVG colour list. Anything else (also what QColor accepts beyond that, such
// as "#aarrggbb", "transparent" or surrounding blanks) gives an invalid colour.
QColor ParseColor(const QString& text)
{
    static const QRegularExpression hexPattern(
        "^#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{9}|[0-9A-Fa-f]{12})$");
    // Once the text starts with "#", the pattern alone decides: "#80ff0000" has eight digits and
    // gives an invalid colour, although QColor would read it as a colour with alpha.
    if (text.startsWith('#'))
        return hexPattern.match(text).hasMatch() ? QColor::fromString(text) : QColor();
    // Qt lists "transparent" among its colour names; it is no SVG colour keyword.
    if (!QColor::colorNames().contains(text, Qt::CaseInsensitive) ||
        text.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return QColor();
    return QColor::fromString(text);
}

// The first child node holds the entry when it is text (character data or CDATA).
QString FirstText(const QDomElement& element)
{
    // Only the very first child is looked at. With an element in front of the text, or no child at
    // all, the result is an empty string.
    const QDomNode first = element.firstChild();
    return first.isText() ? first.toText().data() : QString();
}

} // namespace

// The result is false in every case, so that a failing method can store its message and leave in
// one return statement.
bool MosrProject::SetError(const QString& message)
{
    lastError = message;
    return false;
}

bool MosrProject::SaveProject(const QString& fileName)
try
{
    // QSaveFile keeps an existing project intact until the new one is complete.
    QSaveFile file(fileName);
    // Wraps the reason in a message with the file name. It returns what SetError returns, so each
    // use ends the save with false.
    const auto writeError = [this, &fileName](const QString& reason) {
        return SetError(
            Tr(QT_TRANSLATE_NOOP("Project", "Unable to write the project file %1 (%2)")).arg(fileName, reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        return writeError(file.errorString());

    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);

    // No XML declaration is written. The root's type and version are what LoadProject checks
    // before it reads anything else, so a change here needs the same change there.
    writer.writeStartElement("Project");
    writer.writeAttribute("type", "MosaroProject");
    writer.writeAttribute("version", QString::number(1));
    CreateRowsElement(writer);
    CreateTrayElement(writer);
    CreateSettingsElement(writer);
    writer.writeEndElement();
    writer.writeCharacters("\n");

    // The writer starts its formatting with a line break: the file starts with the root.
    if (text.startsWith('\n'))
        text.remove(0, 1);
    // The order matters: commit comes last and replaces the target only after the text was built
    // without error and written in full. A return before it lets QSaveFile discard its temporary
    // file.
    if (writer.hasError() || file.write(text) != text.size() || !file.commit())
        return writeError(file.errorString());
    return true;
}
MR_CALL_STACK("MosrProject::SaveProject")

void MosrProject::CreateRowsElement(QXmlStreamWriter& writer)
try
{
    writer.writeStartElement("Rows");
    // A row without entries is still written, as an empty Row element, and ReadRowElement turns it
    // back into an empty row, so the row count survives a save and a load.
    for (const QStringList& row : std::as_const(settings.rows))
        CreateRowElement(writer, row);
    writer.writeEndElement();
}
MR_CALL_STACK("MosrProject::CreateRowsElement")

void MosrProject::CreateRowElement(QXmlStreamWriter& writer, const QStringList& row)
try
{
    writer.writeStartElement("Row");
    for (const QString& entry : row)
        writer.writeTextElement("File", entry);
    writer.writeEndElement();
}
MR_CALL_STACK("MosrProject::CreateRowElement")

void MosrProject::CreateTrayElement(QXmlStreamWriter& writer)
try
{
    // The element is written even when the tray is empty; ReadTrayElement accepts an empty element
    // as well as a missing one.
    writer.writeStartElement("Tray");
    for (const QString& entry : std::as_const(settings.trayFiles))
        writer.writeTextElement("File", entry);
    writer.writeEndElement();
}
MR_CALL_STACK("MosrProject::CreateTrayElement")

void MosrProject::CreateSettingsElement(QXmlStreamWriter& writer)
try
{
    // An item without its flag gets no element, and a load then leaves that flag unset. The values
    // are not checked here: a record flagged with both overlap and region is written with both,
    // and VerifySettings refuses it on loading.
    writer.writeStartElement("Settings");
    if (settings.flags & SettingFlag::Overlap)
        CreateSettingElement(writer, "Overlap", QString::number(settings.overlap));
    if (settings.flags & SettingFlag::Region)
    {
        writer.writeStartElement("Region");
        CreateSettingElement(writer, "Width", QString::number(settings.regionWidth));
        CreateSettingElement(writer, "Height", QString::number(settings.regionHeight));
        writer.writeEndElement();
    }
    if (settings.flags & SettingFlag::Background)
        CreateSettingElement(writer, "Background", ColorText(settings.background));
    if (settings.flags & SettingFlag::Transparency)
        CreateSettingElement(writer, "Transparency", ColorText(settings.transparency));
    // The flag and the value are separate facts: "false" in the file means that the option was
    // given as off, a missing element that it was not given.
    if (settings.flags & SettingFlag::StackImages)
        CreateSettingElement(writer, "StackImages", settings.stackImages ? "true" : "false");
    writer.writeEndElement();
}
MR_CALL_STACK("MosrProject::CreateSettingsElement")

void MosrProject::CreateSettingElement(QXmlStreamWriter& writer, const QString& name, const QString& value)
try
{
    writer.writeTextElement(name, value);
}
MR_CALL_STACK("MosrProject::CreateSettingElement")

bool MosrProject::LoadProject(const QString& fileName)
try
{
    ProjectFileReader reader;
    // The reader sorts out files that cannot be opened or parsed or that exceed its limits, each
    // with a message of its own. The numbers inside these messages are fixed text, which the
    // static_assert above ties to the reader's constants.
    switch (reader.Read(fileName, document))
    {
    case ProjectFileReader::Result::Read:
        break;
    case ProjectFileReader::Result::CannotOpen:
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "Unable to open the project file")));
    case ProjectFileReader::Result::NotRegular:
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "The project file is not a regular file")));
    case ProjectFileReader::Result::TooLarge:
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "The project file is too large (%1 bytes, at most 67108864)"))
                            .arg(reader.GetFileSize()));
    case ProjectFileReader::Result::NotXml:
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "Unable to read the project file")));
    case ProjectFileReader::Result::TooDeep:
        return SetError(
            Tr(QT_TRANSLATE_NOOP("Project", "The project file nests its elements more than 32 levels deep")));
    case ProjectFileReader::Result::TooManyAttributes:
        return SetError(
            Tr(QT_TRANSLATE_NOOP("Project", "The project file has an element with more than 64 attributes")));
    case ProjectFileReader::Result::HasDoctype:
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "The project file contains a document type declaration")));
    }

    const QDomElement root = document.documentElement();
    // A document without a root element also ends here, since the tag name of a null element is
    // empty.
    if (root.tagName() != QLatin1String("Project") || root.attribute("type") != QLatin1String("MosaroProject"))
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "The selected file is not a valid Mosaro project")));

    bool isNumber = false;
    // A missing attribute reads as an empty string, which is no number, and is refused just like
    // "2" or "1.0".
    const int version = root.attribute("version").toInt(&isNumber, 10);
    if (!isNumber || version != 1)
        return SetError(Tr(QT_TRANSLATE_NOOP("Project", "The project file version doesn't match the current version")));

    // The settings must come last: their reader ends with VerifySettings, which refuses a record
    // whose Rows flag is not set yet. The first reader that fails stops the chain, and its message
    // stays.
    return ReadRowsElement(root) && ReadTrayElement(root) && ReadSettingsElement(root);
}
MR_CALL_STACK("MosrProject::LoadProject")

bool MosrProject::ReadRowsElement(const QDomElement& root)
try
{
    // A missing element is no error at this point. The Rows flag then stays unset, and the check
    // at the end of the load reports that there are no input rows.
    const QDomElement rows = root.firstChildElement("Rows");
    if (rows.isNull())
        return true;

    // This collects Row elements at any depth below Rows, in document order, not just its direct
    // children.
    const QDomNodeList rowNodes = rows.elementsByTagName("Row");
    for (int i = 0; i < rowNodes.size(); ++i)
    {
        const QDomNode node = rowNodes.at(i);
        // ReadRowElement returns a bare false, so the message for a bad row is set here.
        if (!node.isElement() || !ReadRowElement(node.toElement()))
            return SetError(Tr(QT_TRANSLATE_NOOP("Project", "Unable to read an input row")));
    }
    return true;
}
MR_CALL_STACK("MosrProject::ReadRowsElement")

bool MosrProject::ReadRowElement(const QDomElement& row)
try
{
    const QString appDirectory = MosaroCore::GetAppDirectory();
    QStringList entries;
    const QDomNodeList files = row.elementsByTagName("File");
    for (int i = 0; i < files.size(); ++i)
    {
        const QDomNode node = files.at(i);
        // A File element with nothing in it fails the whole row. One whose first child is not text
        // is merely skipped below, and the entries after it move one column to the left.
        if (!node.isElement() || !node.hasChildNodes())
            return false;
        QString entry = FirstText(node.toElement());
        if (entry.isEmpty())
            continue;
        // The placeholder is replaced wherever it occurs in the entry: with the program in
        // "/opt/app", "@MR_DIR/a.png" becomes "/opt/app/a.png". A later save writes the full path,
        // not the placeholder.
        entry.replace(QLatin1String("@MR_DIR"), appDirectory);
        entries.append(entry);
    }
    // The row is added even when no entry was collected, and this alone sets the Rows flag.
    settings.AddRow(entries);
    return true;
}
MR_CALL_STACK("MosrProject::ReadRowElement")

bool MosrProject::ReadTrayElement(const QDomElement& root)
try
{
    const QDomElement tray = root.firstChildElement("Tray");
    if (tray.isNull())
        return true;

    const QDomNodeList files = tray.elementsByTagName("File");
    for (int i = 0; i < files.size(); ++i)
    {
        const QDomNode node = files.at(i);
        if (!node.isElement() || !node.hasChildNodes())
            return SetError(Tr(QT_TRANSLATE_NOOP("Project", "Unable to read an input row")));
        // Tray entries are stored as the file gives them; the placeholder for the program folder
        // is replaced in row entries only.
        settings.AddTrayFile(FirstText(node.toElement()));
    }
    return true;
}
MR_CALL_STACK("MosrProject::ReadTrayElement")

bool MosrProject::ReadSettingsElement(const QDomElement& root)
try
{
    const QDomElement element = root.firstChildElement("Settings");
    if (!element.isNull())
    {
        QString value;
        if (ReadSettingElement(element, "Overlap", value))
        {
            // Text that is no number becomes 0. The flag is set all the same, so VerifySettings
            // refuses the value as too small instead of the load passing over it.
            settings.overlap = value.toInt();
            settings.flags |= SettingFlag::Overlap;
        }

        const QDomElement region = element.firstChildElement("Region");
        QString width, height;
        // Width and height count only as a pair. If either is missing, the region is treated as
        // not given and its flag stays unset.
        if (!region.isNull() && ReadSettingElement(region, "Width", width) &&
            ReadSettingElement(region, "Height", height))
        {
            settings.regionWidth = width.toInt();
            settings.regionHeight = height.toInt();
            settings.flags |= SettingFlag::Region;
        }

        if (ReadSettingElement(element, "Background", value))
        {
            // An unknown colour is stored as an invalid one together with its flag, which makes
            // VerifySettings report it.
            settings.background = ParseColor(value);
            settings.flags |= SettingFlag::Background;
        }
        if (ReadSettingElement(element, "Transparency", value))
        {
            settings.transparency = ParseColor(value);
            settings.flags |= SettingFlag::Transparency;
        }
        if (ReadSettingElement(element, "StackImages", value))
        {
            const QString lower = value.toLower();
            // Everything but an empty text, "0" and "false" in any letter case switches the option
            // on, so "no" does too.
            settings.stackImages = !(lower.isEmpty() || lower == "0" || lower == "false");
            settings.flags |= SettingFlag::StackImages;
        }
    }

    // The check stands outside the block above because a project without a Settings element must
    // still prove that it has rows.
    QString error;
    if (!settings.VerifySettings(error))
        return SetError(error);
    return true;
}
MR_CALL_STACK("MosrProject::ReadSettingsElement")

bool MosrProject::ReadSettingElement(const QDomElement& parent, const QString& name, QString& value)
try
{
    // False means not given rather than wrong: a missing child and one without leading text, such
    // as an empty element, look the same to the caller. The value is changed only when the result
    // is true, which lets the caller reuse one variable for several options.
    const QDomElement child = parent.firstChildElement(name);
    if (child.isNull() || !child.firstChild().isText())
        return false;
    value = child.firstChild().toText().data();
    return true;
}
MR_CALL_STACK("MosrProject::ReadSettingElement")

QSize MosrProject::GetGridSize() const
try
{
    // Rows of 3 and 5 entries give a width of 5 and a height of 2. Empty rows count towards the
    // height, and a record without rows gives 0 by 0.
    int columns = 0;
    for (const QStringList& row : settings.rows)
        columns = std::max(columns, int(row.size()));
    return QSize(columns, int(settings.rows.size()));
}
MR_CALL_STACK("MosrProject::GetGridSize")

} // namespace Core
