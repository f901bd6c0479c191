// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include <QStringView>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

// The signals a user ends a program with. While a temporary file exists, a
// handler removes it before the signal ends the program as it would have;
// the handler reads only these fixed buffers, so it needs no lock and no
// allocation. A signal the caller ignores (nohup) stays ignored.
constexpr std::array EndingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct PendingFile {
    std::atomic<bool> Taken{false};
    std::atomic<bool> Named{false};
    char Name[PATH_MAX] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);

std::array<PendingFile, 4> Pending;

extern "C" void RemovePendingAndEnd(int signal)
{
    for (PendingFile& file : Pending)
        if (file.Named.load())
            unlink(file.Name);
    // SA_RESETHAND has put back the default action; it acts once the
    // handler returns.
    raise(signal);
}

void CatchEndingSignals()
{
    static const bool caught = [] {
        for (const int signal : EndingSignals) {
            struct sigaction now {};
            if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = RemovePendingAndEnd;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(caught);
}

// The ending signals held back while a temporary file is made and named
// for the handler, so that none comes between the two.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : EndingSignals)
            sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// The temporary file is removed whatever ends the writing, a signal too,
// unless it has been renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target)
    {
        const QByteArray folder = FolderOf(target);
        // Kept short of the file system's name limit.
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1).left(200);
        name_ = folder + "/." + name + ".XXXXXX";
        CatchEndingSignals();
        const EndingSignalsHeld held;
        fd_ = mkostemp(name_.data(), O_CLOEXEC);
        created_ = fd_ >= 0;
        const int error = errno;
        if (created_ && static_cast<std::size_t>(name_.size()) < sizeof PendingFile::Name) {
            for (PendingFile& file : Pending) {
                if (!file.Taken.exchange(true)) {
                    std::memcpy(file.Name, name_.constData(), static_cast<std::size_t>(name_.size()) + 1);
                    file.Named.store(true);
                    pending_ = &file;
                    break;
                }
            }
        }
        errno = error;
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            close(fd_);
        if (created_ && !renamed_)
            unlink(name_.constData());
        if (pending_) {
            pending_->Named.store(false);
            pending_->Taken.store(false);
        }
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
    PendingFile* pending_ = nullptr;
};

/// A list of extended attribute names or a value, fetched again while it
/// grows between asking its size and reading it. Empty with errno set when
/// it cannot be read.
template <class Read> std::optional<std::vector<char>> ReadGrowing(Read read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> data(static_cast<std::size_t>(size));
        const ssize_t got = read(data.data(), data.size());
        if (got >= 0) {
            data.resize(static_cast<std::size_t>(got));
            return data;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    errno = ERANGE;
    return std::nullopt;
}

/// Gives the file at `to` every extended attribute of the file at `from`,
/// its ACL among them; false when one cannot be read or set.
bool CopyAttributes(int from, int to)
{
    const auto names = ReadGrowing([from](char* list, std::size_t size) { return flistxattr(from, list, size); });
    if (!names)
        return errno == ENOTSUP; // a file system without them: none to keep
    for (const char* name = names->data(); name < names->data() + names->size(); name += std::strlen(name) + 1) {
        // File capabilities, like set-id bits, are never put on a new file:
        // writing in place lets the kernel drop them.
        if (std::strcmp(name, "security.capability") == 0)
            return false;
        const auto value =
            ReadGrowing([from, name](char* data, std::size_t size) { return fgetxattr(from, name, data, size); });
        if (!value || fsetxattr(to, name, value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

QString ArgumentText(const char* bytes)
{
    QString text;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    while (*p != 0) {
        const unsigned char lead = *p;
        // The sequence's length and the smallest and largest second byte
        // that keep it shortest, short of the surrogates and within U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        bool valid = length > 0;
        for (int i = 1; valid && i < length; ++i) {
            const unsigned char lowest = i == 1 ? low : 0x80, highest = i == 1 ? high : 0xbf;
            valid = p[i] >= lowest && p[i] <= highest;
        }
        if (!valid) {
            text += QChar(static_cast<char16_t>(0xdc00 + lead));
            ++p;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return text;
}

int EscapedByte(const QString& text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (c < 0xdc80 || c > 0xdcff || (at > 0 && text[at - 1].isHighSurrogate()))
        return -1;
    return c - 0xdc00;
}

QByteArray FileName(const QString& path)
{
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (const int byte = EscapedByte(path, i); byte >= 0) {
            bytes += QStringView(path).mid(start, i - start).toUtf8();
            bytes += static_cast<char>(byte);
            start = i + 1;
        }
    }
    return bytes + QStringView(path).mid(start).toUtf8();
}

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

OutputFile::OutputFile(const QString& path) : path_(path), name_(FileName(path)), target_(name_)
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
    // Through a link, the file it leads to is the one replaced, and the link
    // stays. The kernel has let this program follow the link; the file
    // found again by name must be the one it opened.
    struct stat link {};
    if (lstat(name_.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(name_.constData(), nullptr);
        if (!resolved)
            Fail(errno);
        target_ = resolved;
        std::free(resolved);
        struct stat found {};
        if (stat(target_.constData(), &found) != 0)
            Fail(errno);
        if (found.st_dev != st.st_dev || found.st_ino != st.st_ino)
            throw OutputError{u"cannot write '%1': the file it leads to changed while it was opened"_s.arg(path_)};
    }
    // A new file may stand in for the old one only where nothing a user
    // relies on changes: other links keep sharing the file, set-id bits are
    // never put on a new file, and owner, group, mode and extended
    // attributes (checked against the temporary file later) stay the same.
    way_ = st.st_nlink == 1 && (st.st_mode & (S_ISUID | S_ISGID)) == 0 ? Way::Replace : Way::InPlace;
    // A file that can be replaced is only ever replaced, never half
    // rewritten: its folder must take the new one.
    if (way_ == Way::Replace && access(FolderOf(target_).constData(), W_OK | X_OK) != 0)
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
    TemporaryFile temporary(target_);
    if (!temporary.Created())
        Fail(errno);
    if (way_ == Way::Replace) {
        struct stat st {};
        if (fstat(temporary.Fd(), &st) != 0)
            Fail(errno);
        if (st.st_uid != uid_ || st.st_gid != gid_)
            return false;
    }
    // Never a set-id bit on a file of ours. The mode first: an ACL given
    // after it sets the group's bits to its mask, as the old file had them.
    const mode_t mode = way_ == Way::Replace ? static_cast<mode_t>(mode_) : (0666 & ~CurrentUmask());
    if (fchmod(temporary.Fd(), mode & 01777) != 0)
        Fail(errno);
    if (way_ == Way::Replace && !CopyAttributes(fd_, temporary.Fd()))
        return false;
    if (!WriteAll(temporary.Fd(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        fsync(temporary.Fd()) != 0 || !temporary.Close())
        Fail(errno);
    if (!temporary.RenameOver(target_)) {
        // A file mounted over the name (a bind mount) cannot be renamed
        // over, but takes the bytes in place.
        if (way_ == Way::Replace && (errno == EBUSY || errno == EXDEV))
            return false;
        Fail(errno);
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    return true;
}

} // namespace kvarnel::sim
