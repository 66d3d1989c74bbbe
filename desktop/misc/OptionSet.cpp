/*
 * Keeps options in one sorted map and converts between its dotted keys and nested XML elements.
 * Loading walks the element tree and joins the tag names to keys; saving splits each key again and
 * rebuilds the tree. Points, sizes and window states are broken down into several simple keys,
 * since a value is stored in the file as plain text. Derived classes join in through the hooks,
 * which run after the file is read and before it is written.
 */
#include "misc/OptionSet.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QWidget>

#include "core/CallStack.h"

namespace Misc
{

void OptionSet::SetOption(const QString& key, const QVariant& value)
{
    // An empty key has no element name to be saved under, so it is dropped silently.
    if (!key.isEmpty())
        optionMap.insert(key, value);
}

QVariant OptionSet::GetOption(const QString& key, const QVariant& defaultValue) const
{
    return optionMap.value(key, defaultValue);
}

void OptionSet::SetOption_Point(const QString& key, const QPoint& point)
try
{
    // Key "A" with the point (10, 20) gives "A.x" = 10 and "A.y" = 20. One QPoint value wouldn't
    // do, as its QVariant has no text form for the file.
    SetOption(key + ".x", point.x());
    SetOption(key + ".y", point.y());
}
// The try spans the whole body, so this macro has to supply its handler; the two belong together.
MR_CALL_STACK("OptionSet::SetOption_Point")

QPoint OptionSet::GetOption_Point(const QString& key, const QPoint& defaultPoint) const
try
{
    // Each coordinate falls back on its own. After a load the values are strings, which toInt
    // converts.
    return QPoint(GetOption(key + ".x", defaultPoint.x()).toInt(),
                  GetOption(key + ".y", defaultPoint.y()).toInt());
}
MR_CALL_STACK("OptionSet::GetOption_Point")

void OptionSet::SetOption_Size(const QString& key, const QSize& size)
try
{
    SetOption(key + ".Width", size.width());
    SetOption(key + ".Height", size.height());
}
MR_CALL_STACK("OptionSet::SetOption_Size")

QSize OptionSet::GetOption_Size(const QString& key, const QSize& defaultSize) const
try
{
    return QSize(GetOption(key + ".Width", defaultSize.width()).toInt(),
                 GetOption(key + ".Height", defaultSize.height()).toInt());
}
MR_CALL_STACK("OptionSet::GetOption_Size")

bool OptionSet::ContainsOptionBranch(const QString& prefix) const
try
{
    // Keys are sorted: the first key not below the prefix is the only candidate.
    auto it = optionMap.lowerBound(prefix);
    // Compares plain text, not whole key parts: "Windows.Main" also matches
    // "Windows.MainWindow.Size.Width".
    return it != optionMap.end() && it.key().startsWith(prefix);
}
MR_CALL_STACK("OptionSet::ContainsOptionBranch")

bool OptionSet::ResetOptions()
{
    // The map itself isn't cleared here: what a reset does is up to the derived class.
    OnResetOptions();
    return true;
}

// Merges the file into the map: a key in the file replaces the stored value, and keys missing from
// it stay. The result is false when the file can't be opened, isn't well-formed XML or has another
// root element.
bool OptionSet::LoadOptions(const QString& file)
try
{
    bool result = false;
    QFile input(file);
    if (input.open(QIODevice::ReadOnly))
    {
        QDomDocument document;
        if (document.setContent(&input, true))
        {
            const QDomElement root = document.documentElement();
            if (root.tagName() == QLatin1String("Options"))
            {
                for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling())
                {
                    const QDomElement element = node.toElement();
                    // The root's own name is left out of the keys. A comment node gives a null
                    // element here, which has no children and so adds nothing.
                    ParseXmlElement(element, element.tagName());
                }
                result = true;
            }
        }
    }
    // Runs after a failed load too, so derived classes take up their values from whatever the map
    // holds.
    OnLoadOptions();
    return result;
}
MR_CALL_STACK("OptionSet::LoadOptions")

bool OptionSet::ParseXmlElement(const QDomElement& element, const QString& prefix)
try
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
    {
        if (node.isElement())
        {
            // An element without children is an empty value: it gives no key.
            if (node.hasChildNodes())
            {
                const QString tag = node.toElement().tagName();
                ParseXmlElement(node.toElement(), prefix.isEmpty() ? tag : prefix + '.' + tag);
            }
        }
        else if (node.isText())
        {
            // <Size><Width>640</Width></Size> arrives here with the prefix "Size.Width" and the
            // string "640". If an element has several text nodes, the last one wins.
            SetOption(prefix, node.toText().data());
        }
    }
    return true;
}
MR_CALL_STACK("OptionSet::ParseXmlElement")

QDomElement OptionSet::CreateXmlElement(QDomDocument& document, QDomElement& root, const QString& key)
try
{
    // QDomElement is a handle to a shared node: the copy moves down the tree while the changes go
    // into the document.
    QDomElement parent = root;
    const QStringList parts = key.split('.');
    for (const QString& part : parts)
    {
        // Reusing an existing child puts "Size.Width" and "Size.Height" under one Size element.
        // Key parts become tag names, so they have to be valid XML names.
        QDomElement child = parent.firstChildElement(part);
        if (child.isNull())
        {
            child = document.createElement(part);
            parent.appendChild(child);
        }
        parent = child;
    }
    return parent;
}
MR_CALL_STACK("OptionSet::CreateXmlElement")

bool OptionSet::SaveOptions(const QString& file)
try
{
    QDomDocument document;
    QDomElement root = document.createElement("Options");

    // Derived classes move their own data into the map first.
    OnSaveOptions();
    document.appendChild(root);

    for (auto it = optionMap.cbegin(); it != optionMap.cend(); ++it)
    {
        QDomElement element = CreateXmlElement(document, root, it.key());
        element.appendChild(document.createTextNode(it.value().toString()));
    }

    // Write to a temporary file and swap it in, so that a failed write keeps the old options.
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&output);
    stream.setEncoding(QStringConverter::Utf8);
    document.save(stream, 4);
    // The stream buffers its output, so a write error may show in the status only after the flush.
    stream.flush();
    if (stream.status() != QTextStream::Ok)
    {
        output.cancelWriting();
        return false;
    }
    // Only now does the new file replace the old one; false means that this failed.
    return output.commit();
}
MR_CALL_STACK("OptionSet::SaveOptions")

void OptionSet::SaveWindowState(const QWidget* widget, const QString& name)
try
{
    const QString prefix = "Windows." + name;
    SetOption_Point(prefix + ".Position", widget->pos());
    SetOption_Size(prefix + ".Size", widget->size());
    SetOption(prefix + ".Maximized", widget->isMaximized());
}
MR_CALL_STACK("OptionSet::SaveWindowState")

void OptionSet::LoadWindowState(QWidget* widget, const QString& name) const
try
{
    const QString prefix = "Windows." + name;
    if (!ContainsOptionBranch(prefix))
        return;

    // The present geometry is the default, so a missing key leaves that value unchanged.
    const QPoint position = GetOption_Point(prefix + ".Position", widget->pos());
    const QSize size = GetOption_Size(prefix + ".Size", widget->size());
    const bool maximized = GetOption(prefix + ".Maximized", widget->isMaximized()).toBool();
    if (maximized)
    {
        // The stored position and size are not applied, because they were taken from the maximised
        // window.
        widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    }
    else
    {
        // Leave the maximised state first: leaving it later would bring back the old geometry.
        widget->setWindowState(widget->windowState() & ~Qt::WindowMaximized);
        widget->move(position);
        widget->resize(size);
    }
}
MR_CALL_STACK("OptionSet::LoadWindowState")

} // namespace Misc
