#pragma once

#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

class QDomDocument;
class QDomElement;
class QWidget;

namespace Misc
{

// A flat, sorted store of options under dotted keys ("Windows.MainWindow.Position.x"),
// kept on disk as an XML file in which every dot opens one more level of elements.
class OptionSet
{
public:
    OptionSet() = default;
    virtual ~OptionSet() = default;

    void SetOption(const QString& key, const QVariant& value);
    QVariant GetOption(const QString& key, const QVariant& defaultValue = QVariant()) const;

    void SetOption_Point(const QString& key, const QPoint& point);
    QPoint GetOption_Point(const QString& key, const QPoint& defaultPoint = QPoint()) const;
    void SetOption_Size(const QString& key, const QSize& size);
    QSize GetOption_Size(const QString& key, const QSize& defaultSize = QSize()) const;

    // True when some stored key begins with the prefix text.
    bool ContainsOptionBranch(const QString& prefix) const;

    bool ResetOptions();
    bool LoadOptions(const QString& file);
    bool SaveOptions(const QString& file);

    void SaveWindowState(const QWidget* widget, const QString& name);
    void LoadWindowState(QWidget* widget, const QString& name) const;

    const QMap<QString, QVariant>& GetOptionMap() const { return optionMap; }

protected:
    virtual void OnResetOptions() {}
    virtual void OnLoadOptions() {}
    virtual void OnSaveOptions() {}

    bool ParseXmlElement(const QDomElement& element, const QString& prefix);
    QDomElement CreateXmlElement(QDomDocument& document, QDomElement& root, const QString& key);

private:
    QMap<QString, QVariant> optionMap;
};

} // namespace Misc
