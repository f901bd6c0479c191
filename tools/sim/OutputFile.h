// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files the simulator writes. A new file, or a regular file that a new one
// can stand in for entirely, is replaced as a whole: the bytes go to a
// temporary file in the same folder, which is renamed over the target only
// once every write, the sync and the close have succeeded. Through a
// symbolic link the file it leads to is replaced so, and the link stays.
// Everything else is written in place, through a plain open() that leaves
// links to the kernel and its rules: standard output or error under any
// name (through the descriptor the program has, so an appending
// redirection appends), a device or a pipe, a file with other links, set-id
// bits, an owner or group that a new file would not get, extended
// attributes (an ACL among them) that it cannot take, or a name that cannot
// be renamed over (a mount point).
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace kvarnel::sim {

/// An output could not be written; Message names the path and the system's
/// reason.
struct OutputError {
    QString Message;
};

class OutputFile {
public:
    /// Checks at once that `path` (as ArgumentText() gives an argument) can
    /// be written, so that a bad path fails before any work; an existing
    /// target is opened here. Creates nothing and changes nothing.
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes `bytes` as the file's whole content (after what a standard
    /// stream already holds). On failure a replaced file is untouched and no
    /// temporary file is left.
    void Write(const QByteArray& bytes);

    const QString& Path() const { return path_; }

private:
    enum class Way {
        Create,  ///< no file yet: a new one is renamed into place
        Replace, ///< a regular file a new one can stand in for
        InPlace, ///< a regular file cut and rewritten through fd_
        Stream,  ///< a standard stream, device or pipe, written through fd_
    };

    [[noreturn]] void Fail(int error) const;
    /// Writes through the temporary file; false when the new file would not
    /// get the old one's owner, group and extended attributes, or cannot be
    /// renamed over the old one, so it must be written in place.
    bool Replace(const QByteArray& bytes);
    void WriteThrough(const QByteArray& bytes, bool cut);

    QString path_;
    QByteArray name_;   ///< the path as given
    QByteArray target_; ///< what is renamed over: name_, or the file its link leads to
    Way way_ = Way::Create;
    int fd_ = -1;       ///< the open target for the ways that write in place
    unsigned uid_ = 0;  ///< owner of the file replaced
    unsigned gid_ = 0;  ///< group of the file replaced
    unsigned mode_ = 0; ///< permissions of the file replaced
};

/// Writes all `size` bytes to `fd`, again after a short write or a signal.
/// False with errno set when a write fails.
bool WriteAll(int fd, const char* data, std::size_t size);

/// A command-line argument's bytes as text: UTF-8 is decoded, and each
/// byte that is not part of valid UTF-8 becomes a lone surrogate
/// U+DC80..U+DCFF, so that FileName() gives back the very bytes, whatever
/// the locale.
QString ArgumentText(const char* bytes);
/// The bytes of a path that ArgumentText() made.
QByteArray FileName(const QString& path);
/// The byte a character of ArgumentText() stands for, or -1 for a
/// character of the text.
int EscapedByte(const QString& text, qsizetype at);

/// The system's text for an errno value.
QString SystemReason(int error);

} // namespace kvarnel::sim
