// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kvarnel::platform {

namespace {

// stat follows symbolic links, so a link to a regular file counts, while directories and devices
// do not.
bool IsRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QStringList DataFileCandidates(const QString& name, const QString& programDir)
{
    // The name as given comes first, so a file in the working directory, or an absolute name, wins
    // over the installed copies.
    QStringList places{name};
    if (!programDir.isEmpty()) {
        const QDir dir(programDir);
        // cleanPath folds the "..": programDir /usr/bin and name x give /usr/share/kvarnel/x.
        places << QDir::cleanPath(dir.filePath(QStringLiteral("../share/kvarnel/") + name)) << dir.filePath(name);
    }
    return places;
}

QString FindDataFile(const QString& name, const QString& programDir)
{
    for (const QString& place : DataFileCandidates(name, programDir)) {
        if (IsRegularFile(place))
            return place;
    }
    return name;
}

QString FindDataFile(const QString& name)
{
    // When the link cannot be read, programDir is empty and only the name as given is tried.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return FindDataFile(name, program.isEmpty() ? QString() : QFileInfo(program).absolutePath());
}

} // namespace kvarnel::platform
