// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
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

OutputFile::OutputFile(const QString& path) : path_(path), target_(QFile::encodeName(path))
{
    if (target_.isEmpty())
        Fail(ENOENT);
    struct stat st {};
    if (stat(target_.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            fd_ = open(target_.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0)
                Fail(errno);
            return;
        }
        // Through a symbolic link the file it names is replaced, and the
        // link stays. A write-protected file stays protected.
        if (char* real = realpath(target_.constData(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        if (access(target_.constData(), W_OK) != 0)
            Fail(errno);
        keptMode_ = st.st_mode & 07777;
        keepMode_ = true;
    } else if (errno != ENOENT) {
        Fail(errno);
    }
    if (access(FolderOf(target_).constData(), W_OK | X_OK) != 0)
        Fail(errno);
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
    if (fd_ < 0) {
        Replace(bytes);
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool written = WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        Fail(writeError);
    if (!closed)
        Fail(errno);
}

void OutputFile::Replace(const QByteArray& bytes)
{
    TemporaryFile temporary(target_);
    if (!temporary.Created())
        Fail(errno);
    const mode_t mode = keepMode_ ? static_cast<mode_t>(keptMode_) : (0666 & ~CurrentUmask());
    if (fchmod(temporary.Fd(), mode) != 0 ||
        !WriteAll(temporary.Fd(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        fsync(temporary.Fd()) != 0 || !temporary.Close() || !temporary.RenameOver(target_))
        Fail(errno);
}

} // namespace kvarnel::sim
