// Stands in for mosr in conversion tests: "-convert SOURCE TARGET".
// A source that starts with "FAKE" is converted by writing the bytes after that
// mark to the target (exit code 0). One that starts with "FAIL" writes them too
// but ends with exit code 5, like a conversion that broke off; anything else
// ends with 5 at once.
#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args.at(1) != "-convert")
        return 3;
    QFile source(args.at(2));
    if (!source.open(QIODevice::ReadOnly))
        return 5;
    const QByteArray bytes = source.readAll();
    const QByteArray mark = bytes.left(4);
    if (mark != "FAKE" && mark != "FAIL")
        return 5;
    QFile target(args.at(3));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 5;
    target.write(bytes.mid(4));
    target.close();
    return mark == "FAKE" ? 0 : 5;
}
