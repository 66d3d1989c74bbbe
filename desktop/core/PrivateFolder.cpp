#include "core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Core
{

namespace
{

// The mark, and the name under which it is written and locked before it counts as one: a
// mark that is seen is always locked by its owner already.
const char MarkName[] = "mosaro.pid";
const char NewMarkName[] = "mosaro.new";

// The lock of the opened folder's mark when nobody holds it: its descriptor, or -1 when the
// folder has no mark of the user's own or its owner still holds the lock.
int TakeFreeMark(int folder)
{
    const int mark = openat(folder, MarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0)
        return -1;
    struct stat info;
    if (fstat(mark, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        flock(mark, LOCK_EX | LOCK_NB) != 0)
    {
        close(mark);
        return -1;
    }
    return mark;
}

// The names in the opened folder, without "." and "..".
bool ListFolder(int folder, std::vector<std::string>& names)
{
    const int listing = dup(folder);
    DIR* directory = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!directory)
    {
        if (listing >= 0)
            close(listing);
        return false;
    }
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    return true;
}

// The temporary folder that a mosr of the run made ("mosr-XXXXXX"), or the name that it takes
// while mosr removes it.
bool IsMosrFolderName(const std::string& name)
{
    static const std::string prefix = "mosr-";
    static const std::string removedSuffix = ".removed";
    const std::size_t stem = prefix.size() + 6;
    const auto letterOrDigit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < stem ||
        !std::all_of(name.begin() + prefix.size(), name.begin() + stem, letterOrDigit))
        return false;
    return name.size() == stem || name.compare(stem, std::string::npos, removedSuffix) == 0;
}

// Removes a folder of mosr's in the opened folder with its files: what a mosr that was killed
// left. A folder inside it is not mosr's, and keeps it.
bool RemoveMosrFolder(int parent, const std::string& name)
{
    const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    std::vector<std::string> names;
    bool emptied = ListFolder(folder, names);
    for (const std::string& entry : names)
        emptied = unlinkat(folder, entry.c_str(), 0) == 0 && emptied;
    close(folder);
    return emptied && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes the files of the opened folder and the folders that mosr left in it, the mark last, so
// that a folder that cannot be emptied stays recognisable. Other sub-folders are not ours: they
// stay, and the folder with them.
bool EmptyFolder(int folder)
{
    std::vector<std::string> names;
    if (!ListFolder(folder, names))
        return false;

    bool emptied = true;
    for (const std::string& name : names)
    {
        if (name == MarkName)
            continue;
        // A link goes, never what it points to.
        const bool removed = unlinkat(folder, name.c_str(), 0) == 0 ||
                             (errno == EISDIR && IsMosrFolderName(name) && RemoveMosrFolder(folder, name));
        emptied = removed && emptied;
    }
    return emptied && unlinkat(folder, MarkName, 0) == 0;
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    Remove();
}

bool PrivateFolder::Fail(const QString& failedPath, int error)
{
    errorPath = failedPath;
    errorString = qt_error_string(error);
    Remove();
    return false;
}

void PrivateFolder::Remove()
{
    if (folder < 0)
        return;
    // The lock is held until the mark is gone; a folder that is not empty then stays.
    EmptyFolder(folder);
    if (mark >= 0)
        close(mark);
    close(folder);
    rmdir(QFile::encodeName(path).constData());
    mark = -1;
    folder = -1;
}

bool PrivateFolder::Create(const QString& baseFolder)
{
    Remove();
    errorPath.clear();
    errorString.clear();

    QByteArray name = QFile::encodeName(QDir(baseFolder).filePath("mosaro-XXXXXX"));
    if (!mkdtemp(name.data()))
        return Fail(QString(), errno);
    path = QFile::decodeName(name);
    folder = open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
    {
        const int error = errno;
        rmdir(name.constData());
        return Fail(path, error);
    }

    // The mark is locked under another name and then put in place.
    const QString markPath = QDir(path).filePath(MarkName);
    mark = openat(folder, NewMarkName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0 || flock(mark, LOCK_EX | LOCK_NB) != 0)
        return Fail(markPath, errno);
    const std::string text = std::to_string(getpid()) + "\n";
    if (write(mark, text.data(), text.size()) != ssize_t(text.size()))
        return Fail(markPath, errno ? errno : ENOSPC);
    if (renameat(folder, NewMarkName, folder, MarkName) != 0)
        return Fail(markPath, errno);
    return true;
}

QString PrivateFolder::CreateFile(const QString& name)
{
    const QString filePath = QDir(path).filePath(name);
    if (folder < 0 || name.isEmpty() || name.contains('/') || name == MarkName || name == NewMarkName ||
        name == "." || name == "..")
    {
        errorPath = filePath;
        errorString = qt_error_string(EINVAL);
        return QString();
    }
    const int file =
        openat(folder, QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
    {
        errorPath = filePath;
        errorString = qt_error_string(errno);
        return QString();
    }
    close(file);
    return filePath;
}

void PrivateFolder::RemoveStaleFolders(const QString& baseFolder)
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

        // The lock is held while the folder is emptied, so that no other start works on it.
        const int mark = same ? TakeFreeMark(folder) : -1;
        const bool stale = mark >= 0 && EmptyFolder(folder);
        if (mark >= 0)
            close(mark);
        close(folder);
        if (stale)
            unlinkat(base, entry.constData(), AT_REMOVEDIR);
    }
    close(base);
}

} // namespace Core
