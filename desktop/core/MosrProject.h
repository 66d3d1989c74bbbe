#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/MosrSettings.h"

class QXmlStreamWriter;

namespace Core
{

// Writes and reads project files ("*.mosrp"). One object serves one save or one load.
class MosrProject
{
public:
    MosrProject() = default;
    virtual ~MosrProject() = default;

    bool SaveProject(const QString& fileName);
    bool LoadProject(const QString& fileName);

    // Columns (the longest row) as width, rows as height.
    QSize GetGridSize() const;

    QString GetLastError() const { return lastError; }
    MosrSettings& GetSettings() { return settings; }
    const MosrSettings& GetSettings() const { return settings; }

    // The settings record: filled by the caller before a save, read after a load.
    MosrSettings settings;

protected:
    bool SetError(const QString& message);

    void CreateRowsElement(QXmlStreamWriter& writer);
    void CreateRowElement(QXmlStreamWriter& writer, const QStringList& row);
    void CreateTrayElement(QXmlStreamWriter& writer);
    void CreateSettingsElement(QXmlStreamWriter& writer);
    void CreateSettingElement(QXmlStreamWriter& writer, const QString& name, const QString& value);

    bool ReadRowsElement(const QDomElement& root);
    bool ReadRowElement(const QDomElement& row);
    bool ReadTrayElement(const QDomElement& root);
    bool ReadSettingsElement(const QDomElement& root);
    bool ReadSettingElement(const QDomElement& parent, const QString& name, QString& value);

private:
    QDomDocument document;
    QString lastError;
};

} // namespace Core
