// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kvarnel::platform;

namespace {

// An installed tree (prefix/bin, prefix/share/kvarnel) and a working
// directory elsewhere; the picture lies in some of the places.
TEST(FindDataFile, WorkingDirectoryThenInstalledDataThenBesideTheProgram)
{
    const QString name = QStringLiteral("Brelt3a.bmp");
    struct Case {
        const char* what;
        bool work, share, beside;
        // The working-directory entry is a FIFO, not a regular file. In that case work is false,
        // so only mkfifo creates it, and the search falls through to the installed data.
        bool workIsPipe;
        const char* expected; ///< "work", "share", "beside"; "work" also when none has it
    } cases[] = {
        {"everywhere", true, true, true, false, "work"},
        {"installed and beside", false, true, true, false, "share"},
        {"beside only", false, false, true, false, "beside"},
        {"nowhere", false, false, false, false, "work"},
        {"a pipe in the working directory", false, true, false, true, "share"},
    };
    const QString oldDir = QDir::currentPath();
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QDir r(root.path());
        // prefix/bin stands for the program's directory and prefix/share/kvarnel for the installed
        // data, both under one temporary root.
        ASSERT_TRUE(r.mkpath(QStringLiteral("prefix/bin")) && r.mkpath(QStringLiteral("prefix/share/kvarnel")) &&
                    r.mkpath(QStringLiteral("work")));
        const QString places[] = {r.filePath(QStringLiteral("work/")),
                                  r.filePath(QStringLiteral("prefix/share/kvarnel/")),
                                  r.filePath(QStringLiteral("prefix/bin/"))};
        const bool present[] = {c.work, c.share, c.beside};
        for (int i = 0; i < 3; ++i) {
            if (!present[i])
                continue;
            QFile f(places[i] + name);
            // Opening for writing creates an empty file; only its existence matters.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.workIsPipe) {
            ASSERT_EQ(mkfifo((places[0] + name).toLocal8Bit().constData(), 0600), 0);
        }
        // The working directory is process-wide, so it is set for each case and restored
        // afterwards.
        ASSERT_TRUE(QDir::setCurrent(r.filePath(QStringLiteral("work"))));

        // The second argument supplies the program's directory in place of the running program's
        // own.
        const QString found = FindDataFile(name, r.filePath(QStringLiteral("prefix/bin")));
        const std::string where = c.expected;
        // A hit in the working directory, and the case where no place has the file, both come back
        // as the bare name; the other places come back as full paths.
        const QString expected = where == "work" ? name : where == "share" ? places[1] + name : places[2] + name;
        EXPECT_EQ(found.toStdString(), expected.toStdString()) << c.what;
        QDir::setCurrent(oldDir);
    }
}

TEST(FindDataFile, TheRunningProgramFindsThePictureBesideIt)
{
    // The build puts the scene picture beside the test programs.
    QTemporaryDir empty;
    const QString oldDir = QDir::currentPath();
    // An empty working directory rules out the first place, so the result must come from
    // elsewhere.
    ASSERT_TRUE(QDir::setCurrent(empty.path()));
    // Without a directory argument, the running test program's own location is searched.
    const QString found = FindDataFile(QStringLiteral("Brelt3a.bmp"));
    QDir::setCurrent(oldDir);
    EXPECT_TRUE(QDir::isAbsolutePath(found)) << found.toStdString();
    EXPECT_TRUE(QFile::exists(found)) << found.toStdString();
}

} // namespace
