#include "core/CallStack.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <QTime>
#include <cstdio>

#include "core/MosaroCore.h"

QStringList g_CallStack;

void AddCallStackEntry(const char* name)
{
    g_CallStack.append(QString::fromLatin1(name));
}

namespace
{

QString Tr(const char* text)
{
    return QCoreApplication::translate("Global", text);
}

// Appends one record to "error.log"; true when the whole record was written.
bool WriteErrorLog()
{
    QFile log(Core::MosaroCore::GetAppPath("error.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;

    const QString header = QString("< %1: %2 >").arg(GetVersionString(true), QTime::currentTime().toString("HH:mm:ss"));
    const QString record = QString("%1\nA function resulted in a fatal error. Call stack:\n%2\n\n")
                               .arg(header, g_CallStack.join("<-"));
    QTextStream stream(&log);
    stream << record;
    stream.flush();
    const bool written = stream.status() == QTextStream::Ok;
    log.close();
    return written && log.error() == QFileDevice::NoError;
}

} // namespace

void HandleFatalError()
{
    const bool logged = WriteErrorLog();

    // An empty stack can only come from a failure outside the convention; name no function then.
    const QString failed = g_CallStack.value(0);
    QString text = "<h3>" + Tr("Fatal error - Mosaro needs to terminate") + "</h3>" + "<b>" +
                   Tr("The following function resulted in a fatal error:") + "</b>" +
                   "<blockquote><font color='red'>" + failed + "</font></blockquote>" + "<b>" + Tr("Call stack:") +
                   "</b>" + "<blockquote>" + g_CallStack.join("&lt;-") + "</blockquote><br>";
    // Only claim that the error was logged when the record is in the file.
    if (logged)
        text += Tr("The error has been logged to") + " <font color='blue'>error.log</font> " +
                Tr("in the application directory.");

    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        // No application object: no box can be shown.
        std::fprintf(stderr, "Fatal error - Mosaro needs to terminate. Call stack: %s\n",
                     g_CallStack.join("<-").toLocal8Bit().constData());
        return;
    }

    QMessageBox box(QMessageBox::Critical, "Fatal error", text, QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    box.exec();
}
