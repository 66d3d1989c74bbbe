#include "ui/SaveFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

#include "core/CallStack.h"

namespace UI
{

namespace
{

// The extensions of one filter, "Tiff (*.tif)" -> "tif", "tiff"; none for "*.*". The other
// spelling of the types that have two counts as the type's own.
QStringList FilterExtensions(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*?]+)(?=[\\s;)]|$)"));
    QStringList extensions;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter))
    {
        const QString extension = match.captured(1);
        extensions << extension;
        if (extension.compare("jpg", Qt::CaseInsensitive) == 0)
            extensions << "jpeg";
        else if (extension.compare("tif", Qt::CaseInsensitive) == 0)
            extensions << "tiff";
    }
    return extensions;
}

} // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& filters)
    : QFileDialog(parent, caption, QString(), filters)
    , filters(filters)
{
    setAcceptMode(QFileDialog::AcceptSave);
    // The name is completed in the dialog's own name field, which a platform dialog lacks.
    setOption(QFileDialog::DontUseNativeDialog);
}

QString SaveFileDialog::AddFilterExtension(const QString& fileName, const QString& selectedFilter,
                                           const QString& filters)
{
    const QStringList chosen = FilterExtensions(selectedFilter);
    if (chosen.isEmpty())
        return fileName;

    QString name = QFileInfo(fileName).fileName();
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        return fileName;

    // A name that already ends with an extension of the chosen type, or of another type that
    // the dialog offers, names its format itself.
    const int dot = name.lastIndexOf('.');
    if (dot >= 0)
    {
        const QString extension = name.mid(dot + 1);
        QStringList known = chosen;
        for (const QString& filter : filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
            known << FilterExtensions(filter);
        if (!extension.isEmpty() && known.contains(extension, Qt::CaseInsensitive))
            return fileName;
    }
    // A name ending in a dot has an empty extension: only the extension is added.
    return fileName.endsWith('.') ? fileName + chosen.first() : fileName + '.' + chosen.first();
}

void SaveFileDialog::accept()
try
{
    // Complete the typed name before the dialog checks for a file to replace. A folder is
    // left to the dialog, which opens it.
    if (QLineEdit* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    {
        const QString typed = nameEdit->text();
        const QStringList chosenFiles = selectedFiles();
        if (!typed.isEmpty() && !chosenFiles.isEmpty() && !QFileInfo(chosenFiles.first()).isDir())
            nameEdit->setText(AddFilterExtension(typed, selectedNameFilter(), filters));
    }
    QFileDialog::accept();
}
MR_CALL_STACK("SaveFileDialog::accept")

} // namespace UI
