// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

bool g_onX11 = false;

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

/// The value of Qt's option NAME on the command line (one dash or two); Qt
/// takes the last one given. Null when it is not there.
const char* QtOption(int argc, const char* const* argv, const char* name)
{
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0)
            value = argv[++i];
    }
    return value;
}

/// The keys of every Qt platform plugin that Qt would find.
QStringList InstalledPlatforms(int argc, const char* const* argv)
{
    QStringList dirs;
    if (const char* option = QtOption(argc, argv, "platformpluginpath"))
        dirs << QString::fromLocal8Bit(option);
    if (Set("QT_QPA_PLATFORM_PLUGIN_PATH"))
        dirs << QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")).split(QLatin1Char(':'));
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    QStringList keys;
    for (const QString& dir : dirs) {
        for (const QString& file : QDir(dir).entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir + QLatin1Char('/') + file).metaData();
            for (const QJsonValue& key :
                 meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray())
                keys << key.toString().toLower();
        }
    }
    return keys;
}

/// Whether a Wayland compositor listens where WAYLAND_DISPLAY says.
bool WaylandAnswers()
{
    if (!Set("WAYLAND_DISPLAY"))
        return false;
    std::string path = std::getenv("WAYLAND_DISPLAY");
    if (path[0] != '/') {
        if (!Set("XDG_RUNTIME_DIR"))
            return false;
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool WaylandPluginInstalled(int argc, const char* const* argv)
{
    return InstalledPlatforms(argc, argv).contains(QStringLiteral("wayland"));
}

bool XDisplayOpens(const char* name)
{
    Display* d = XOpenDisplay(name);
    if (d == nullptr)
        return false;
    XCloseDisplay(d);
    return true;
}

SessionProblem NoDisplay(std::string why) { return SessionProblem{1, std::move(why), SessionProblem::RunOnADesktop}; }
SessionProblem BadOption(std::string why) { return SessionProblem{2, std::move(why), SessionProblem::SeeHelp}; }
SessionProblem BadVariable(std::string why) { return SessionProblem{2, std::move(why), SessionProblem::Nothing}; }

/// The platform names of a -platform or QT_QPA_PLATFORM value, read as Qt
/// reads it: a list separated by ';', each entry a name and its arguments
/// separated by ':', empty parts left out, the name in lower case.
QStringList PlatformNames(const char* value)
{
    QStringList names;
    for (const QString& entry : QString::fromLocal8Bit(value).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            names << parts.first().toLower();
    }
    return names;
}

/// Settles on X11 if an X display can be opened: the one -display names,
/// written into DISPLAY, else DISPLAY's. Otherwise says why not.
std::optional<SessionProblem> OpenXDisplay(int argc, const char* const* argv)
{
    if (const char* display = QtOption(argc, argv, "display")) {
        if (*display == '\0' || !XDisplayOpens(display))
            return BadOption("cannot open the X display '" + std::string(display) + "' given by -display");
        setenv("DISPLAY", display, 1);
    } else if (!Set("DISPLAY")) {
        return NoDisplay("no display found (DISPLAY is not set)");
    } else if (!XDisplayOpens(nullptr)) {
        return NoDisplay("cannot connect to the X display '" + std::string(std::getenv("DISPLAY")) +
                         "' named by DISPLAY");
    }
    g_onX11 = true;
    return std::nullopt;
}

/// Follows a platform list as Qt will, entry by entry: a platform Qt does
/// not have is passed over, xcb is taken when an X display opens, Wayland
/// when a compositor answers, any other platform of Qt's is left to Qt.
/// Qt ends with an abort where nothing can be taken; this says why instead.
std::optional<SessionProblem> FollowPlatformList(int argc, const char* const* argv, const char* value, bool fromOption)
{
    const QStringList installed = InstalledPlatforms(argc, argv);
    std::optional<SessionProblem> unreachable;
    for (const QString& name : PlatformNames(value)) {
        if (!installed.contains(name))
            continue;
        if (name == QStringLiteral("xcb")) {
            std::optional<SessionProblem> problem = OpenXDisplay(argc, argv);
            if (!problem || problem->ExitCode == 2)
                return problem;
            if (!unreachable)
                unreachable = std::move(problem);
        } else if (name.startsWith(QStringLiteral("wayland"))) {
            if (WaylandAnswers())
                return std::nullopt;
            if (!unreachable)
                unreachable = NoDisplay("no Wayland compositor answers (WAYLAND_DISPLAY)");
        } else {
            return std::nullopt;
        }
    }
    if (unreachable)
        return unreachable;
    if (fromOption)
        return BadOption("no Qt platform '" + std::string(value) + "' for -platform");
    return BadVariable("no Qt platform '" + std::string(value) + "' in QT_QPA_PLATFORM");
}

} // namespace

std::optional<SessionProblem> PrepareSession(int argc, const char* const* argv)
{
    // The stand is drawn to the pixel; the window program never lets Qt
    // scale it (the scaled view scales it itself), and its boxes keep their
    // size beside it whatever font resolution the desktop asks for.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        unsetenv(name);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("QT_FONT_DPI", "96", 1);

    // Qt takes -platform over QT_QPA_PLATFORM, and either over its default.
    if (const char* option = QtOption(argc, argv, "platform"))
        return FollowPlatformList(argc, argv, option, true);
    if (Set("QT_QPA_PLATFORM"))
        return FollowPlatformList(argc, argv, std::getenv("QT_QPA_PLATFORM"), false);

    if (!QtOption(argc, argv, "display") && !Set("DISPLAY")) {
        if (WaylandAnswers() && WaylandPluginInstalled(argc, argv)) {
            setenv("QT_QPA_PLATFORM", "wayland", 1);
            return std::nullopt;
        }
        return NoDisplay("no display found (DISPLAY is not set)");
    }
    if (std::optional<SessionProblem> problem = OpenXDisplay(argc, argv))
        return problem;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::nullopt;
}

bool SessionOnX11() { return g_onX11; }

} // namespace kvarnel::platform
