// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The temporary file is removed whatever ends the writing, unless it has
// been renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target)
    {
        const QByteArray folder = FolderOf(target);
        // Kept short of the file system's name limit.
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1).left(200);
        name_ = folder + "/." + name + ".XXXXXX";
        fd_ = mkostemp(name_.data(), O_CLOEXEC);
        created_ = fd_ >= 0;
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            close(fd_);
        if (created_ && !renamed_)
            unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    bool Created() const { return created_; }
    /// Closes the descriptor; false with errno set if the close reports an
    /// error (the file is then not known to hold the data).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    bool RenameOver(const QByteArray& target)
    {
        renamed_ = rename(name_.constData(), target.constData()) == 0;
        return renamed_;
    }

private:
    QByteArray name_;
    int fd_ = -1;
    bool created_ = false;
    bool renamed_ = false;
};

} // namespace

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

OutputFile::OutputFile(const QString& path) : path_(path), name_(QFile::encodeName(path))
{
    if (name_.isEmpty())
        Fail(ENOENT);
    struct stat st {};
    if (stat(name_.constData(), &st) != 0) {
        if (errno != ENOENT)
            Fail(errno);
        way_ = Way::Create;
        if (access(FolderOf(name_).constData(), W_OK | X_OK) != 0)
            Fail(errno);
        return;
    }
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR);
    // Standard output or error under any name (/dev/stdout, /dev/fd/1, its
    // own file name): through the descriptor already open, whose offset and
    // appending the shell set up.
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat s {};
        if (fstat(standard, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) {
            fd_ = fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (fd_ < 0)
                Fail(errno);
            way_ = Way::Stream;
            return;
        }
    }
    // Opened now, without cutting it: the kernel checks the permission and
    // its rules for links in shared folders. Not blocking, in case a pipe
    // has taken the regular file's place meanwhile.
    const bool regular = S_ISREG(st.st_mode);
    fd_ = open(name_.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? O_NONBLOCK : 0));
    if (fd_ < 0)
        Fail(errno);
    if (fstat(fd_, &st) != 0)
        Fail(errno);
    if (!S_ISREG(st.st_mode)) {
        way_ = Way::Stream;
        return;
    }
    // A new file may stand in for the old one only where nothing a user
    // relies on changes: a link stays a link, other links keep sharing the
    // file, set-id bits are never put on a new file, and owner, group and
    // mode (checked against the temporary file later) stay the same.
    struct stat link {};
    const bool symlink = lstat(name_.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    way_ = !symlink && st.st_nlink == 1 && (st.st_mode & (S_ISUID | S_ISGID)) == 0 ? Way::Replace : Way::InPlace;
    // A file that can be replaced is only ever replaced, never half
    // rewritten: its folder must take the new one.
    if (way_ == Way::Replace && access(FolderOf(name_).constData(), W_OK | X_OK) != 0)
        Fail(errno);
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    mode_ = st.st_mode & 01777;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
}

void OutputFile::Fail(int error) const
{
    throw OutputError{u"cannot write '%1': %2"_s.arg(path_, SystemReason(error))};
}

void OutputFile::Write(const QByteArray& bytes)
{
    switch (way_) {
    case Way::Create:
    case Way::Replace:
        if (Replace(bytes))
            return;
        WriteThrough(bytes, true);
        return;
    case Way::InPlace:
        WriteThrough(bytes, true);
        return;
    case Way::Stream:
        WriteThrough(bytes, false);
        return;
    }
}

void OutputFile::WriteThrough(const QByteArray& bytes, bool cut)
{
    const int fd = fd_;
    fd_ = -1;
    const bool written =
        (!cut || ftruncate(fd, 0) == 0) && WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        Fail(writeError);
    if (!closed)
        Fail(errno);
}

bool OutputFile::Replace(const QByteArray& bytes)
{
    TemporaryFile temporary(name_);
    if (!temporary.Created())
        Fail(errno);
    if (way_ == Way::Replace) {
        struct stat st {};
        if (fstat(temporary.Fd(), &st) != 0)
            Fail(errno);
        if (st.st_uid != uid_ || st.st_gid != gid_)
            return false;
    }
    // Never a set-id bit on a file of ours.
    const mode_t mode = way_ == Way::Replace ? static_cast<mode_t>(mode_) : (0666 & ~CurrentUmask());
    if (fchmod(temporary.Fd(), mode & 01777) != 0 ||
        !WriteAll(temporary.Fd(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        fsync(temporary.Fd()) != 0 || !temporary.Close() || !temporary.RenameOver(name_))
        Fail(errno);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    return true;
}

} // namespace kvarnel::sim
