// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself: what reaches stdout and stderr, and what becomes of the
// files it is asked to write, whatever they are.
#include "SimCommandLine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kvarnel::sim;
using namespace Qt::StringLiterals;

namespace {

// Path of the simulator executable. RunProgram starts it through QProcess, and ProgressOnATerminal
// passes it to execv.
const QString Program = QStringLiteral(KVARNEL_SIM_PROGRAM);

// Result of one run. After a timeout or a crash, ExitCode stays -1, and after a timeout the
// outputs stay empty as well.
struct ProgramRun {
    int ExitCode = -1;
    // Holds exitCode() only when the exit status is CrashExit; the code reads that value as the
    // signal number.
    int Signal = 0; ///< the signal that ended the program, if one did
    QByteArray Out, Err;
};

using Variables = QList<std::pair<QString, QString>>;

/// Runs the program as from a plain terminal without any display. `inChild`
/// runs after the fork, before the program starts.
ProgramRun RunProgram(const QStringList& args, const std::function<void()>& inChild = {},
                      const QString& stdoutFile = {}, const Variables& set = {}, const QStringList& unset = {})
{
    // The display variables are removed first and `set` is applied afterwards, so a caller can put
    // QT_QPA_PLATFORM back while DISPLAY and WAYLAND_DISPLAY stay unset, as the plot test does.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& name : QStringList{u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s} + unset)
        env.remove(name);
    for (const auto& [name, value] : set)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    // The modifier runs in the forked child before exec, so limits and closed descriptors it sets
    // up affect only the program, never the test.
    if (inChild)
        p.setChildProcessModifier(inChild);
    // A file given here replaces the stdout pipe, so Out comes back empty for such runs.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(Program, args);
    ProgramRun r;
    // Waits 180000 ms, three minutes. On timeout it returns the default result: ExitCode -1,
    // Signal 0, no output.
    if (!p.waitForFinished(180000))
        return r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Signal = p.exitStatus() == QProcess::CrashExit ? p.exitCode() : 0;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// Run as root, the program would write into a read-only folder anyway;
// without the right to override file permissions it meets them as a user
// does. Outside root the call fails and changes nothing.
void WithoutPermissionOverride()
{
    // Dropping these from the bounding set takes effect at exec, because the capabilities root
    // gains there are limited by that set. The test process itself keeps them, since this runs
    // only in the child.
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// Builds a child modifier that sets both the soft and the hard RLIMIT_FSIZE to `bytes`; the limit
// is inherited across exec, and writes that would grow a file past it are refused. The cases using
// it expect "File too large".
std::function<void()> FileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // Returns a marker instead of an empty array when the file cannot be opened, so a missing file
    // never compares equal to empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    // ASSERT inside a void helper returns only from this helper; the calling test continues with a
    // half-made file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // chmod after writing gives the exact mode whatever the umask, so the cases can expect it back
    // unchanged.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

enum class Kind { Missing, Regular, CharDevice, Fifo, Directory };

// Uses stat, which follows symbolic links, so a link reports its target's kind. Anything that is
// neither regular, character device, FIFO nor directory also counts as Missing.
Kind KindOf(const QString& path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::Regular;
    if (S_ISCHR(st.st_mode))
        return Kind::CharDevice;
    if (S_ISFIFO(st.st_mode))
        return Kind::Fifo;
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Missing;
}

/// Every extended attribute of the file, its ACL among them.
QMap<QByteArray, QByteArray> AttributesOf(const QString& path)
{
    QMap<QByteArray, QByteArray> attributes;
    const QByteArray name = QFile::encodeName(path);
    QByteArray list(65536, '\0');
    // listxattr fills `list` with NUL-terminated names placed one after another; on failure it
    // returns -1, the loop does not run and the map stays empty. Like getxattr, it follows
    // symbolic links.
    const ssize_t size = listxattr(name.constData(), list.data(), static_cast<std::size_t>(list.size()));
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(list.constData() + at)) + 1) {
        QByteArray value(65536, '\0');
        // A failed read gives n = -1, which is clamped to 0, so the name is still recorded with an
        // empty value.
        const ssize_t n = getxattr(name.constData(), list.constData() + at, value.data(), 65536);
        attributes.insert(list.constData() + at, value.left(std::max<ssize_t>(n, 0)));
    }
    return attributes;
}

// Keeps the permission, setuid, setgid and sticky bits. If stat fails, the zeroed struct yields 0.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// umask cannot be read without being set, so it is set to 0 and restored at once. Example: with
// mask 022, a new file made as 0666 ends up 0644.
mode_t Umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Hidden and system entries are included so a leftover dot-file or special node shows up. The sort
// makes before and after comparable.
QStringList Listing(const QString& dir)
{
    QStringList names;
    for (const auto& info :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << info.fileName();
    names.sort();
    return names;
}

// The reading end of a FIFO, opened before the program starts so that the
// program's open finds a reader. The program's few kilobytes wait in the
// pipe until Finish() takes them, after the program has ended; nothing here
// can block, whatever the program did to the FIFO.
class FifoReader {
public:
    // O_NONBLOCK lets the reading end open without a writer present. O_CLOEXEC keeps this read end
    // out of the program started afterwards.
    explicit FifoReader(const QString& path)
        : fd_(open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~FifoReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Reads until read returns 0 (no writer left, end of file) or -1 (nothing buffered). If the
    // open failed, it returns an empty array.
    QByteArray Finish()
    {
        QByteArray data;
        char buffer[4096];
        for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        return data;
    }

private:
    // -1 when the FIFO could not be opened; the destructor and Finish both check for that.
    int fd_;
};

// A device node of the test's own where the system lets it make one (root):
// a program that wrongly renamed over its target would then replace this
// node, not the machine's /dev/null. Others cannot harm /dev anyway.
QString Device(const QString& dir, const char* name, unsigned minor)
{
    const QString path = dir + u'/' + QString::fromLatin1(name);
    // mknod of a character device needs privilege. When it fails, the case falls back to the
    // system's node of the same name.
    if (mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return path;
    return u"/dev/"_s + QString::fromLatin1(name);
}

// ---- output targets --------------------------------------------------------------------------

enum class Content { Unchecked, New, Old };

// One output target: how to make it, the command to run, and what must hold afterwards. Fields are
// matched by position in the table, so order matters when adding one.
struct TargetCase {
    const char* Name;
    QString (*Prepare)(const QString& dir); ///< makes the target, returns its path; empty to skip here
    QStringList Command;                    ///< the path is appended
    std::function<void()> InChild;
    QString Reason; ///< the system's text; empty when the run succeeds
    // Checked through stat, so for a symbolic link it is the kind of the target.
    Kind KindAfter;
    Content ContentAfter;
    mode_t ModeAfter = 0; ///< checked when not 0
    Variables Environment = {};
    int Signal = 0; ///< the signal the program ends by, if it is to end by one
};

// Differs from any simulator output, so the content check can tell a kept file from a rewritten
// one.
const QByteArray OldContent = "old content, to be kept on failure\n";

QString ExistingFile(const QString& dir)
{
    const QString path = dir + u"/particles.csv"_s;
    // Mode 0640 is what the cases using this file expect to find after a successful rewrite.
    WriteFile(path, OldContent, 0640);
    return path;
}

QString ExistingPlot(const QString& dir)
{
    const QString path = dir + u"/grade.png"_s;
    WriteFile(path, OldContent, 0644);
    return path;
}

// The file is writable (0666) but its folder is 0555, so no new entry can be made beside it. The
// cases expect "Permission denied" and the old content. The loop restores the folder to 0755 so
// the temporary dir can be removed.
QString InReadOnlyFolder(const QString& dir)
{
    const QString folder = dir + u"/read-only"_s;
    QDir().mkpath(folder);
    const QString path = folder + u"/particles.csv"_s;
    WriteFile(path, OldContent, 0666);
    chmod(QFile::encodeName(folder).constData(), 0555);
    return path;
}

QString LinkToExistingFile(const QString& dir)
{
    const QString link = dir + u"/link.csv"_s;
    QFile::link(ExistingFile(dir), link);
    return link;
}

QString LinkToExistingPlot(const QString& dir)
{
    const QString link = dir + u"/link.png"_s;
    QFile::link(ExistingPlot(dir), link);
    return link;
}

QString LinkIntoReadOnlyFolder(const QString& dir)
{
    const QString link = dir + u"/link.csv"_s;
    // The link sits in the writable test folder while its target is in the read-only one. The case
    // still expects "Permission denied", so the write must happen at the target's location, not
    // the link's.
    QFile::link(InReadOnlyFolder(dir), link);
    return link;
}

// Another user may read and write, the group only read.
QString FileWithAcl(const QString& dir)
{
    const QString path = ExistingFile(dir);
    // If setfacl is missing or the filesystem has no ACLs, the empty path makes the loop skip the
    // case. Because the mask rw shows in the group bits, the file reads as 0660 afterwards, as its
    // case expects.
    if (QProcess::execute(u"setfacl"_s, {u"-m"_s, u"u:65534:rw,g::r,m::rw"_s, path}) != 0)
        return {};
    // Failure here is ignored; the attributes recorded before the run are whatever ended up on the
    // file.
    setxattr(QFile::encodeName(path).constData(), "user.origin", "lab 3", 5, 0);
    return path;
}

// A file mounted over the name: it cannot be renamed over. Let go after
// the row.
QString BindMountedFile(const QString& dir)
{
    const QString path = ExistingFile(dir);
    const QString source = dir + u"/source.csv"_s;
    WriteFile(source, OldContent, 0640);
    // Bind mounting needs privilege; on failure the empty path skips the case. The loop's umount2
    // after each case releases the mount.
    if (mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND, nullptr) !=
        0)
        return {};
    return path;
}

/// The program's first fsync() sends it `signal`.
Variables SignalDuringFsync(int signal)
{
    // Not first in the list, the sanitizers' runtime would refuse to start.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    // The preloaded library and the signal number are passed only to the program through its
    // environment. Existing sanitizer options are kept and the new one is appended after a colon.
    return {{u"LD_PRELOAD"_s, QStringLiteral(KVARNEL_FSYNC_SIGNAL_LIBRARY)},
            {u"KVARNEL_FSYNC_SIGNAL"_s, QString::number(signal)},
            {u"ASAN_OPTIONS"_s, sanitizer + (sanitizer.isEmpty() ? u""_s : u":"_s) + u"verify_asan_link_order=0"_s}};
}

bool IsLink(const QString& path)
{
    struct stat st {};
    // Uses lstat, so it is the link itself that is examined, not its target.
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString Fifo(const QString& dir)
{
    const QString path = dir + u"/pipe.csv"_s;
    // If mkfifo fails, nothing is created, KindOf reports Missing, and the case fails rather than
    // skips.
    mkfifo(QFile::encodeName(path).constData(), 0644);
    return path;
}

TEST(SimOutputTargets, EveryKindOfTargetEndsWrittenOrUntouched)
{
    QTemporaryDir reference;
    ASSERT_TRUE(reference.isValid());
    // A fixed start time makes the table deterministic, so one reference file can be compared with
    // every target's content.
    const QStringList run{u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--particles"_s};
    const QString expectedPath = reference.filePath(u"expected.csv"_s);
    // The reference comes from the in-process RunCommandLine, with argv[0] included, while the
    // cases below run the real executable.
    ASSERT_EQ(RunCommandLine(QStringList{u"kvarnel-sim"_s} + run + QStringList{expectedPath}).ExitCode, ExitOk);
    const QByteArray expected = ReadAll(expectedPath);
    // Guards that the reference is the full table before it is used as the expected content of
    // every successful case.
    ASSERT_EQ(expected.count('\n'), 139);

    const QStringList plot{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--jobs"_s, u"1"_s, u"--plot"_s};
    // For "new file" the mode follows the umask, e.g. 0666 & ~022 = 0644. The signal cases expect
    // the old content and 0640 kept, as do both full-disk cases on the CSV.
    const TargetCase cases[] = {
        {"new file",
         [](const QString& d) { return d + u"/new.csv"_s; },
         run,
         {},
         {},
         Kind::Regular,
         Content::New,
         0666 & ~Umask()},
        {"existing file keeps its permissions", ExistingFile, run, {}, {}, Kind::Regular, Content::New, 0640},
        {"symbolic link to a file", LinkToExistingFile, run, {}, {}, Kind::Regular, Content::New, 0640},
        {"symbolic link to a plot, full disk", LinkToExistingPlot, plot, FileSizeLimit(4000), u"File too large"_s,
         Kind::Regular, Content::Old},
        {"symbolic link into a read-only folder", LinkIntoReadOnlyFolder, run, WithoutPermissionOverride,
         u"Permission denied"_s, Kind::Regular, Content::Old},
        {"file with an ACL and an extended attribute", FileWithAcl, run, {}, {}, Kind::Regular, Content::New, 0660},
        {"bind-mounted file", BindMountedFile, run, {}, {}, Kind::Regular, Content::New, 0640},
        {"SIGTERM during fsync",
         ExistingFile,
         run,
         {},
         {},
         Kind::Regular,
         Content::Old,
         0640,
         SignalDuringFsync(SIGTERM),
         SIGTERM},
        {"SIGHUP during fsync",
         ExistingFile,
         run,
         {},
         {},
         Kind::Regular,
         Content::Old,
         0640,
         SignalDuringFsync(SIGHUP),
         SIGHUP},
        {"device",
         [](const QString& d) { return Device(d, "null", 3); },
         run,
         {},
         {},
         Kind::CharDevice,
         Content::Unchecked},
        {"FIFO with a reader", Fifo, run, {}, {}, Kind::Fifo, Content::New},
        {"full device",
         [](const QString& d) { return Device(d, "full", 7); },
         run,
         {},
         u"No space left on device"_s,
         Kind::CharDevice,
         Content::Unchecked},
        {"full disk", ExistingFile, run, FileSizeLimit(1000), u"File too large"_s, Kind::Regular, Content::Old, 0640},
        {"full disk under a plot", ExistingPlot, plot, FileSizeLimit(4000), u"File too large"_s, Kind::Regular,
         Content::Old},
        {"read-only folder", InReadOnlyFolder, run, WithoutPermissionOverride, u"Permission denied"_s, Kind::Regular,
         Content::Old},
        {"missing folder",
         [](const QString& d) { return d + u"/missing/new.csv"_s; },
         run,
         {},
         u"No such file or directory"_s,
         Kind::Missing,
         Content::Unchecked},
        {"a folder",
         [](const QString& d) { return d; },
         run,
         {},
         u"Is a directory"_s,
         Kind::Directory,
         Content::Unchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Each case gets a fresh temporary folder, so links and files from one case never meet
        // another.
        const QString target = c.Prepare(dir.path());
        if (target.isEmpty()) {
            std::printf("[ SKIPPED  ] %s: cannot be set up here\n", c.Name);
            continue;
        }
        // Everything the run must not change is recorded before it: whether the target is a link,
        // its attributes, and the listing of its folder (the folder itself for the "a folder"
        // case).
        const bool link = IsLink(target);
        const auto attributes = AttributesOf(target);
        const QString folder = QFileInfo(target).isDir() ? target : QFileInfo(target).absolutePath();
        const QStringList before = Listing(folder);
        // The reader must exist before the program starts; without one, the program's open of the
        // FIFO for writing would not find a reader.
        std::optional<FifoReader> reader;
        if (KindOf(target) == Kind::Fifo)
            reader.emplace(target);

        const auto r = RunProgram(c.Command + QStringList{target}, c.InChild, {}, c.Environment);
        // Taken only after the program has ended, which is why the pipe buffer must hold the whole
        // table.
        const QByteArray received = reader ? reader->Finish() : QByteArray();
        // Restores write permission on the target's folder and on any read-only subfolder, so
        // QTemporaryDir can remove them and later checks can read.
        chmod(QFile::encodeName(folder).constData(), 0755);
        chmod(QFile::encodeName(dir.filePath(u"read-only"_s)).constData(), 0755);

        // Three outcomes. An expected signal; success with nothing on stderr; or exit 2, an empty
        // stdout and exactly one stderr line naming the target as given, followed by the system's
        // text.
        if (c.Signal != 0) {
            EXPECT_EQ(r.Signal, c.Signal) << "exit code " << r.ExitCode;
        } else if (c.Reason.isEmpty()) {
            EXPECT_EQ(r.ExitCode, 0);
            EXPECT_EQ(r.Err, QByteArray()) << r.Err.toStdString();
        } else {
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_TRUE(r.Out.isEmpty());
            EXPECT_EQ(QString::fromUtf8(r.Err), u"kvarnel-sim: cannot write '%1': %2\n"_s.arg(target, c.Reason));
        }
        EXPECT_EQ(KindOf(target), c.KindAfter);
        EXPECT_EQ(IsLink(target), link) << "a link stays a link";
        if (c.ContentAfter != Content::Unchecked) {
            const QByteArray& content = c.ContentAfter == Content::New ? expected : OldContent;
            // A FIFO's content is what the reader received. Other targets are read back through
            // their path, following any link.
            EXPECT_EQ(reader ? received : ReadAll(target), content);
        }
        if (c.ModeAfter != 0) {
            EXPECT_EQ(ModeOf(target), c.ModeAfter);
        }
        // Attributes are compared only for regular files that had some, such as the ACL case.
        if (KindOf(target) == Kind::Regular && !attributes.isEmpty()) {
            EXPECT_EQ(AttributesOf(target), attributes) << "the ACL and extended attributes are kept";
        }
        QStringList after = before;
        // The only entry a run may add is the target itself when it is a new regular file. For
        // "new file" the expected listing gains new.csv; for "missing folder" both listings are
        // empty.
        if (c.KindAfter == Kind::Regular && !before.contains(QFileInfo(target).fileName())) {
            after << QFileInfo(target).fileName();
            after.sort();
        }
        EXPECT_EQ(Listing(folder), after) << "no temporary file is left";
        // Detaches the bind mount without following links. For every other case the call fails and
        // is ignored.
        umount2(QFile::encodeName(target).constData(), MNT_DETACH | UMOUNT_NOFOLLOW);
    }
}

// ---- standard output -------------------------------------------------------------------------

TEST(SimProgram, AFailingStdoutIsAnErrorForEveryCommand)
{
    const QStringList commands[] = {
        {u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s},
        {u"run"_s, u"--json"_s},
        {u"efficiency"_s, u"--runs"_s, u"2"_s},
        {u"--help"_s},
        {u"--version"_s},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Writing to /dev/full fails with ENOSPC, and the program must report it and exit 2 even
        // for --help and --version.
        const auto r = RunProgram(args, {}, u"/dev/full"_s);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err, QByteArray("kvarnel-sim: cannot write standard output: No space left on device\n"));

        // With descriptor 1 closed in the child, every write to stdout fails with EBADF.
        const auto closed = RunProgram(args, [] { close(STDOUT_FILENO); });
        EXPECT_EQ(closed.ExitCode, 2);
        EXPECT_EQ(closed.Err, QByteArray("kvarnel-sim: cannot write standard output: Bad file descriptor\n"));
    }
}

TEST(SimProgram, WithStdoutClosedAnOutputFileDoesNotTakeItsPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(u"particles.csv"_s);
    const auto r =
        RunProgram({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--particles"_s, csv}, [] { close(STDOUT_FILENO); });
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(ReadAll(csv).count('\n'), 139) << "the run's table did not end up in the file";
}

TEST(SimProgram, WritesResultsToStdoutAndBadInputToStderrOnly)
{
    const auto ok = RunProgram({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s});
    EXPECT_EQ(ok.ExitCode, 0);
    // The executable's stdout must match the in-process run byte for byte.
    EXPECT_EQ(ok.Out, RunCommandLine({u"kvarnel-sim"_s, u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s}).Out);
    EXPECT_TRUE(ok.Err.isEmpty()) << ok.Err.toStdString();

    // Bad input must produce exactly one stderr line that names the rejected value, and nothing on
    // stdout.
    const auto bad = RunProgram({u"trace"_s, u"--size"_s, u"15"_s, u"--y"_s, u"60"_s});
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(bad.Out.isEmpty());
    EXPECT_EQ(bad.Err.count('\n'), 1);
    EXPECT_TRUE(bad.Err.contains("'15'")) << bad.Err.toStdString();
}

// ---- the plot, whatever the environment ----------------------------------------------------

TEST(SimProgram, DrawsThePlotOffScreenWithNothingOnStderr)
{
    struct Environment {
        const char* Name;
        Variables Set;
    };
    // Each environment requests a platform that has no display to reach. XDG_RUNTIME_DIR is
    // removed as well. The run must still succeed silently and write a 1200 by 800 PNG.
    const Environment environments[] = {
        {"no display", {}},
        {"X11 asked for, no display", {{u"QT_QPA_PLATFORM"_s, u"xcb"_s}}},
        {"Wayland asked for, no display", {{u"QT_QPA_PLATFORM"_s, u"wayland"_s}}},
    };
    for (const auto& e : environments) {
        SCOPED_TRACE(e.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString png = dir.filePath(u"grade.png"_s);
        const auto r =
            RunProgram({u"efficiency"_s, u"--runs"_s, u"1"_s, u"--start"_s, u"12:00:00.000"_s, u"--plot"_s, png}, {},
                       {}, e.Set, {u"XDG_RUNTIME_DIR"_s});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, QByteArray());
        // QImage of a missing or unreadable file is null and has no valid size, so this check also
        // covers the file being absent.
        EXPECT_EQ(QImage(png).size(), QSize(1200, 800));
    }
}

// ---- progress on a terminal ------------------------------------------------------------------

/// What an efficiency job with `args` draws on a terminal as stderr.
QByteArray ProgressOnATerminal(const std::vector<const char*>& args)
{
    int terminal = -1;
    // forkpty gives the child the terminal's slave side as stdin, stdout and stderr, and gives the
    // parent the master in `terminal`.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {};
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // Stdout goes to /dev/null, so what the parent reads from the terminal is stderr alone.
        dup2(null, STDOUT_FILENO);
        setenv("KVARNEL_SIM_PROGRESS_AFTER_MS", "0", 1);
        const QByteArray program = QFile::encodeName(Program);
        // execv takes non-const char pointers. The strings come from `program` and the caller's
        // literals, which stay alive until exec.
        std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>("efficiency")};
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        execv(program.constData(), argv.data());
        // Reached only if execv fails; _exit avoids running the forked copy of the test's atexit
        // handlers and buffers.
        _exit(127);
    }
    QByteArray seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        // A one-second poll timeout lets the loop recheck the three-minute deadline while the
        // program is silent.
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        // Once the program has ended, reading the master returns 0 or an error, which ends the
        // loop.
        if (n <= 0)
            break; // the program has ended and closed the terminal
        seen.append(buffer, n);
    }
    // The master is closed before waitpid, so a program still writing to the terminal cannot keep
    // the wait from returning.
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(seen.endsWith("\r\033[K")) << "the last thing drawn wipes the line";
    return seen;
}

TEST(SimProgram, ShowsProgressOnATerminalOnlyAndWipesIt)
{
    // The line appears at once, so a short job shows it on any machine.
    const QByteArray runs = "200";
    // With 200 runs and one job, the progress line must show the total after a slash.
    const QByteArray seen = ProgressOnATerminal({"--runs", runs.constData(), "--jobs", "1"});
    EXPECT_TRUE(seen.contains("/" + runs + " runs, about ")) << seen.toStdString();

    // A varied series names the value it is on and estimates the whole job.
    const QByteArray varied =
        ProgressOnATerminal({"--runs", "60", "--jobs", "1", "--vary", "frequency=50,25", "--json"});
    EXPECT_TRUE(varied.contains("frequency=50 (1/2): ")) << varied.toStdString();
    EXPECT_TRUE(varied.contains("frequency=25 (2/2): ")) << varied.toStdString();
    EXPECT_TRUE(varied.contains(" left in all")) << varied.toStdString();

    // Through RunProgram, stderr is a pipe rather than a terminal, so the same job must leave
    // stderr empty.
    const auto quiet = RunProgram({u"efficiency"_s, u"--runs"_s, QString::fromLatin1(runs), u"--jobs"_s, u"1"_s});
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Err, QByteArray()) << "no progress when stderr is not a terminal";
}

} // namespace
