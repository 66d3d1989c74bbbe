/*
 * Turns a project file into verified settings. LoadProject has the file parsed into a node tree,
 * checks the root element, then walks the tree for the rows and after them the settings. Each
 * value found is stored together with its flag, and the final check works from those flags.
 * Readers that return false leave their reason in lastError, except the row and single-setting
 * readers, whose callers decide what a failure means.
 */
#include "core/MosrProject.h"

#include <climits>

#include "core/MosrSettings.h"
#include "core/ProjectXmlLoader.h"

namespace Core
{

namespace
{

// Reads a number by its leading digits: white space skipped, a sign allowed,
// reading stops at the first non-digit; no digit at all reads as 0.
int ReadLeadingInteger(const wxString& text)
{
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                                 text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // Capping at INT_MAX + 1 after each digit keeps the product within long long however many
        // digits follow. The extra 1 lets "-2147483648" come out as exactly INT_MIN, while
        // "99999999999" ends as INT_MAX.
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

bool MosrProject::SetError(const wxString& message)
{
    lastError = message;
    return false;
}

// Looks at direct children only and returns the first match, so later elements of the same name
// are ignored. The node still belongs to its document.
wxXmlNode* MosrProject::FindChildElement(const wxString& name, const wxXmlNode* parent)
{
    if (!parent)
        return nullptr;
    for (wxXmlNode* child = parent->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            return child;
    }
    return nullptr;
}

// Expects a fresh object: rows and flags are added to the settings, not reset first.
bool MosrProject::LoadProject(const wxString& file)
{
    // Only a regular file of a bounded size and depth is read, in time linear in its
    // size; the loader's message says why a file is refused.
    wxString error;
    if (ProjectXmlLoader::Load(file, document, error) != ProjectXmlLoader::Result::Loaded)
        return SetError(error);

    const wxXmlNode* root = document.GetRoot();
    if (!root || root->GetName() != "Project")
        return SetError("The selected file is not a valid Mosaro project");
    if (root->GetAttribute("type", wxString()) != "MosaroProject")
        return SetError("The selected file is not a valid Mosaro project");
    // Only the leading digits count, so "1.5" passes as 1, while a missing version reads as 0 and
    // is refused.
    if (ReadLeadingInteger(root->GetAttribute("version", wxString())) != 1)
        return SetError("The project file version doesn't match the current version");

    // Rows come first, because the check that ends ReadSettingsElement requires the flag that
    // AddRow sets.
    return ReadRowsElement(root) && ReadSettingsElement(root);
}

bool MosrProject::ReadRowsElement(const wxXmlNode* root)
{
    const wxXmlNode* rowsElement = FindChildElement("Rows", root);
    if (!rowsElement)
        return SetError("The project file contains no input rows element");

    for (const wxXmlNode* child = rowsElement->GetChildren(); child; child = child->GetNext())
    {
        // Comments, text and unknown elements between the rows are skipped without an error.
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "Row")
            continue;
        // One row without a file name refuses the whole project, even if other rows were already
        // added.
        if (!ReadRowElement(child))
            return SetError("Unable to read an input row");
    }
    return true;
}

bool MosrProject::ReadRowElement(const wxXmlNode* row)
{
    wxArrayString entries;
    for (const wxXmlNode* child = row->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "File")
            continue;
        // Only a text as the first child names a file; the text is taken as it stands.
        const wxXmlNode* text = child->GetChildren();
        // A File element that is empty or starts with a comment or CDATA adds no entry and leaves
        // no gap: with names in the first and third of three, the row has two entries.
        if (text && text->GetType() == wxXML_TEXT_NODE)
            entries.Add(text->GetContent());
    }
    if (entries.IsEmpty())
        return false;
    settings.AddRow(entries);
    return true;
}

// A missing element and one without leading text look the same to the caller: false, with value
// untouched.
bool MosrProject::ReadSettingElement(const wxString& name, const wxXmlNode* parent, wxString& value)
{
    const wxXmlNode* element = FindChildElement(name, parent);
    if (!element)
        return false;
    const wxXmlNode* text = element->GetChildren();
    if (!text || text->GetType() != wxXML_TEXT_NODE)
        return false;
    value = text->GetContent();
    return true;
}

bool MosrProject::ReadSettingsElement(const wxXmlNode* root)
{
    const wxXmlNode* settingsElement = FindChildElement("Settings", root);
    if (!settingsElement)
        return SetError("The project file contains no settings element");

    wxString value;
    if (ReadSettingElement("Overlap", settingsElement, value))
    {
        // Text without digits gives 0 and still sets the flag, so VerifySettings refuses it
        // instead of treating the overlap as not given.
        settings.overlap = ReadLeadingInteger(value);
        settings.flags |= SettingFlag::Overlap;
    }

    const wxXmlNode* region = FindChildElement("Region", settingsElement);
    wxString width;
    wxString height;
    // Both sides are needed; with only a width or only a height the region counts as not given,
    // and no error is raised.
    if (region && ReadSettingElement("Width", region, width) && ReadSettingElement("Height", region, height))
    {
        settings.regionWidth = ReadLeadingInteger(width);
        settings.regionHeight = ReadLeadingInteger(height);
        settings.flags |= SettingFlag::Region;
    }

    if (ReadSettingElement("Background", settingsElement, value))
    {
        // The flag is set even if the text gives no valid color, which leaves the refusal to
        // VerifySettings.
        settings.background = Misc::Color::FromString(value);
        settings.flags |= SettingFlag::Background;
    }

    if (ReadSettingElement("Transparency", settingsElement, value))
    {
        settings.transparency = Misc::Color::FromString(value);
        settings.flags |= SettingFlag::Transparency;
    }

    if (ReadSettingElement("StackImages", settingsElement, value))
    {
        const wxString lower = value.Lower();
        // Any other text means false, yet the flag below still records that the file gave a value.
        settings.stackImages = lower == "true" || lower == "yes" || lower == "1";
        settings.flags |= SettingFlag::StackImages;
    }

    return settings.VerifySettings(lastError);
}

} // namespace Core
