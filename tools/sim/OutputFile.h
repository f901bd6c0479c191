// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files the simulator writes. A regular file, or a new one, is replaced as a
// whole: the bytes go to a temporary file in the same folder, which is
// renamed over the target only once every write, the sync and the close
// have succeeded. A target that exists and is not a regular file (a device,
// a pipe, /dev/stdout) is written in place and never renamed over.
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
    /// Checks at once that `path` can be written, so that a bad path fails
    /// before any work; a device or pipe is opened here. Creates nothing.
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes `bytes` as the file's whole content. On failure the old file
    /// is untouched and no temporary file is left.
    void Write(const QByteArray& bytes);

    const QString& Path() const { return path_; }

private:
    [[noreturn]] void Fail(int error) const;
    void Replace(const QByteArray& bytes);

    QString path_;
    QByteArray target_;     ///< the file a regular target's links lead to
    int fd_ = -1;           ///< open device or pipe, written in place
    unsigned keptMode_ = 0; ///< permissions of the file replaced
    bool keepMode_ = false;
};

/// Writes all `size` bytes to `fd`, again after a short write or a signal.
/// False with errno set when a write fails.
bool WriteAll(int fd, const char* data, std::size_t size);

/// The system's text for an errno value.
QString SystemReason(int error);

} // namespace kvarnel::sim
