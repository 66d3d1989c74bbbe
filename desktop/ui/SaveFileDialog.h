#pragma once

#include <QFileDialog>
#include <QString>

namespace UI
{

// The save dialog of the program. A name typed without an extension of the chosen file type
// gets that type's extension before the dialog closes, so that the question whether to replace
// an existing file is asked about the file that is really written.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    SaveFileDialog(QWidget* parent, const QString& caption, const QString& filters);

    // The name of the file to write: the chosen name with the extension of the chosen type,
    // unless it ends with an extension of one of the dialog's types already. A type without an
    // extension of its own ("All files (*.*)") adds none. Leading dots make a hidden name, not
    // an extension.
    static QString AddFilterExtension(const QString& fileName, const QString& selectedFilter,
                                      const QString& filters);

public slots:
    void accept() override;

private:
    QString filters;
};

} // namespace UI
