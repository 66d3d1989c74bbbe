#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "misc/Color.h"

namespace Core
{

namespace SettingFlag
{
enum : int
{
    Rows = 0x01,
    Overlap = 0x02,
    Region = 0x04,
    Background = 0x08,
    Transparency = 0x10,
    StackImages = 0x20
};
} // namespace SettingFlag

// The settings of a project file as the command-line program reads them.
class MosrSettings
{
public:
    MosrSettings() { ClearSettings(); }
    virtual ~MosrSettings() = default;

    void ClearSettings();
    void AddRow(const wxArrayString& row);
    wxArrayString GetRow(int index) const { return rows[index]; }
    Misc::Color GetBackgroundColor() const { return background; }
    Misc::Color GetTransparencyColor() const { return transparency; }
    bool VerifySettings(wxString& error) const;

    std::vector<wxArrayString> rows;
    int overlap;
    int regionWidth;
    int regionHeight;
    Misc::Color background;
    Misc::Color transparency;
    bool stackImages;
    int flags;
};

// Reads a project file ("*.mosrp") for the command-line program.
class MosrProject
{
public:
    virtual ~MosrProject() = default;

    bool LoadProject(const wxString& file);
    wxString GetLastError() const { return lastError; }
    const MosrSettings& GetSettings() const { return settings; }

    static wxXmlNode* FindChildElement(const wxString& name, const wxXmlNode* parent);

private:
    bool SetError(const wxString& message);
    bool ReadRowsElement(const wxXmlNode* root);
    bool ReadRowElement(const wxXmlNode* row);
    bool ReadSettingsElement(const wxXmlNode* root);
    static bool ReadSettingElement(const wxString& name, const wxXmlNode* parent, wxString& value);

    MosrSettings settings;
    wxXmlDocument document;
    wxString lastError;
};

} // namespace Core
