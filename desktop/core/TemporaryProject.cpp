#include "core/TemporaryProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/MosrProject.h"

namespace Core
{

namespace
{

// The mark in each private folder: "PID START", the process and its start time.
const char MarkName[] = "mosaro.pid";

std::string ReadSmallFile(int descriptor)
{
    std::string text;
    char buffer[1024];
    ssize_t length;
    while (text.size() < 4096 && (length = read(descriptor, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<std::size_t>(length));
    return text;
}

// The mark of a running process: its id and its start time in clock ticks after boot, so that
// an id that the system has given to another process since does not pass for it. Empty when the
// process cannot be read; error then holds the reason (0 when its state could not be parsed).
std::string ProcessMark(pid_t pid, int& error)
{
    error = 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = errno;
        return {};
    }
    const std::string stat = ReadSmallFile(descriptor);
    close(descriptor);

    // The command name in parentheses may hold blanks and parentheses: the fields after it
    // start with the state (field 3); the start time is field 22.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; fields >> field; ++number)
    {
        if (number == 22)
            return std::to_string(pid) + " " + field;
    }
    return {};
}

enum class Owner
{
    Running,
    Gone,
    Unknown
};

// Whose the opened folder is, by its mark.
Owner FolderOwner(int folder)
{
    const int descriptor = openat(folder, MarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Owner::Unknown;
    struct stat info;
    const bool regular = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    const std::string text = regular ? ReadSmallFile(descriptor) : std::string();
    close(descriptor);

    static const QRegularExpression format("^([1-9][0-9]{0,9}) ([0-9]{1,20})\\n?$");
    const QRegularExpressionMatch match = format.match(QString::fromLatin1(text.c_str()));
    bool valid = false;
    const long long pid = match.hasMatch() ? match.captured(1).toLongLong(&valid) : 0;
    if (!valid || pid > 0x7fffffff)
        return Owner::Unknown;
    const std::string mark = match.captured(1).toStdString() + " " + match.captured(2).toStdString();

    int error = 0;
    const std::string now = ProcessMark(static_cast<pid_t>(pid), error);
    if (now.empty())
        return error == ENOENT || error == ESRCH ? Owner::Gone : Owner::Unknown;
    return now == mark ? Owner::Running : Owner::Gone;
}

// Removes the files of the opened folder, the mark last, so that a folder that cannot be
// emptied stays recognisable. Sub-folders are not ours: they stay, and the folder with them.
bool EmptyFolder(int folder)
{
    const int listing = dup(folder);
    DIR* directory = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!directory)
    {
        if (listing >= 0)
            close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != MarkName)
            names.push_back(name);
    }
    closedir(directory);

    bool emptied = true;
    for (const std::string& name : names)
        emptied = unlinkat(folder, name.c_str(), 0) == 0 && emptied;
    return emptied && unlinkat(folder, MarkName, 0) == 0;
}

} // namespace

QString TemporaryProject::GetBaseFolder()
{
    // Qt gives no temporary folder when TMPDIR names a missing one: never the current folder then.
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? QStringLiteral("/tmp") : temp;
}

bool TemporaryProject::SetError(const QString& path, const QString& reason)
{
    lastError = QString("%1: %2").arg(path, reason);
    return false;
}

bool TemporaryProject::Write(const MosrSettings& settings)
{
    const QString base = GetBaseFolder();
    folder = std::make_unique<QTemporaryDir>(QDir(base).filePath("mosaro-XXXXXX"));
    if (!folder->isValid())
    {
        return SetError(QCoreApplication::translate("TemporaryProject", "cannot write to the temporary folder %1")
                            .arg(QDir::toNativeSeparators(base)),
                        folder->errorString());
    }

    // The mark goes first: a folder without it is never removed by a later start.
    int error = 0;
    const std::string mark = ProcessMark(getpid(), error);
    QFile markFile(folder->filePath(MarkName));
    if (!mark.empty() && (!markFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                          markFile.write(mark.c_str(), qint64(mark.size())) != qint64(mark.size()) ||
                          !markFile.flush()))
        return SetError(markFile.fileName(), markFile.errorString());
    markFile.close();

    // The file is made with the owner's rights alone; the project writer replaces it in place
    // and keeps them.
    QTemporaryFile file(folder->filePath("job-XXXXXX.mosrp"));
    file.setAutoRemove(false);
    if (!file.open())
        return SetError(file.fileTemplate(), file.errorString());
    fileName = file.fileName();
    file.close();

    MosrProject project;
    project.settings = settings;
    project.settings.trayFiles.clear();
    project.settings.flags &= ~SettingFlag::Tray;
    if (!project.SaveProject(fileName))
        return SetError(fileName, project.GetLastError());
    return true;
}

void TemporaryProject::RemoveStaleFolders(const QString& baseFolder)
{
    static const QRegularExpression folderName("^mosaro-[A-Za-z0-9]{6}$");
    const QByteArray basePath = QFile::encodeName(baseFolder);
    const int base = open(basePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return;

    const QStringList names = QDir(baseFolder).entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden |
                                                         QDir::NoDotAndDotDot);
    for (const QString& name : names)
    {
        if (!folderName.match(name).hasMatch())
            continue;
        const QByteArray entry = QFile::encodeName(name);

        // A folder of this user, not a link to one, and still the same once it is open.
        struct stat info;
        if (fstatat(base, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        const int folder = openat(base, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat opened;
        const bool same = fstat(folder, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
        const bool stale = same && FolderOwner(folder) == Owner::Gone && EmptyFolder(folder);
        close(folder);
        if (stale)
            unlinkat(base, entry.constData(), AT_REMOVEDIR);
    }
    close(base);
}

} // namespace Core
