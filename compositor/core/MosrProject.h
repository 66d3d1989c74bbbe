/*
 * Loads a project file and keeps both the parsed document and the settings drawn from it. Call
 * LoadProject first, and read GetLastError if it returns false.
 */
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "core/MosrSettings.h"

namespace Core
{

// Reads a project file ("*.mosrp") for the command-line program.
class MosrProject
{
public:
    virtual ~MosrProject() = default;

    bool LoadProject(const wxString& file);
    wxString GetLastError() const { return lastError; }
    // The reference lives only as long as this object, and after a failed load the settings may be
    // partly filled.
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
