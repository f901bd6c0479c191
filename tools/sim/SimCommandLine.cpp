// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimCommandLine.h"

#include "CommandSupport.h"
#include "ModelState.h"
#include "OutputFile.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Both names map to one option, so `isSet` is true for either "-h" or "--help".
const QCommandLineOption HelpOption({u"h"_s, u"help"_s}, u"Show this help."_s);
const QCommandLineOption VersionOption(u"version"_s, u"Show the program's version."_s);

const QList<Command>& Commands()
{
    // Built once on first use; the order here is the order of the general help.
    static const QList<Command> commands{TraceCommand(), RunCommand(), EfficiencyCommand()};
    return commands;
}

QString VersionText() { return u"%1 %2\n"_s.arg(Program, QStringLiteral(KVARNEL_VERSION)); }

void AddOptions(QCommandLineParser& p, const Command& c)
{
    // Every command's parser also knows help and version, so `--help` and `--version` work after
    // any command.
    for (const auto& o : c.Options)
        p.addOption(o);
    p.addOption(HelpOption);
    p.addOption(VersionOption);
}

QString HelpFor(const Command& c)
{
    QCommandLineParser p;
    AddOptions(p, c);
    // The parser's own usage line does not know the command; keep only its
    // option list.
    QString options = p.helpText();
    // `helpText` begins with the parser's own usage line; cutting at "Options:" keeps only the
    // option list.
    options = options.mid(options.indexOf(u"Options:"_s));
    // A long usage line goes on under the command's first option.
    const QString head = u"Usage: %1 %2 "_s.arg(Program, c.Name);
    // `c.Usage` begins with the command name and a space, which the head already holds. For a
    // 20-character head, the rest is wrapped to 59 columns and each further line is indented by 20
    // spaces.
    const QString usage =
        Wrap(c.Usage.mid(c.Name.size() + 1), 79 - head.size()).replace(u"\n"_s, u"\n"_s + QString(head.size(), u' '));
    return u"%1%2\n\n%3\n\n%4"_s.arg(head, usage, Wrap(c.Description), options);
}

QString GeneralHelp()
{
    QString out = u"%1: headless runs of the Kvarnel settling chamber model.\n\nUsage: %1 COMMAND [options]\n"
                  u"       %1 [COMMAND] --help\n       %1 --version\n\nCommands:\n"_s.arg(Program);
    for (const auto& c : Commands())
        out += u"  %1  %2\n"_s.arg(c.Name.leftJustified(10), c.Summary);
    out += u"\n"_s +
           Wrap(u"Bad input or an output that cannot be written exits with code 2 and one line on "_s
                u"stderr; a failure inside (a worker process that ended) with code 1."_s) +
           u"\n"_s;
    for (const auto& c : Commands())
        out += u"\n"_s + HelpFor(c);
    return out;
}

/// An option given twice would silently lose one value.
void RejectRepeats(const QCommandLineParser& p, const Command& c)
{
    // `optionNames` lists each occurrence as typed, so "-x a --xx b" for one option's two names
    // counts two.
    const QStringList given = p.optionNames();
    for (const auto& o : c.Options) {
        qsizetype count = 0;
        for (const auto& name : o.names())
            count += given.count(name);
        if (count > 1)
            throw BadInput{u"option --%1 given more than once"_s.arg(o.names().constLast())};
    }
}

QString RunCommand(const Command& c, const QStringList& arguments)
{
    QCommandLineParser p;
    // Single-dash words are parsed as long options, so "-density 1400" means "--density 1400".
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddOptions(p, c);
    // This drops the program and the command name, then puts a program name back because the
    // parser skips its first argument.
    QStringList rest = arguments.mid(2);
    rest.prepend(Program);
    if (!p.parse(rest))
        throw BadInput{p.errorText()};
    if (!p.positionalArguments().isEmpty())
        throw BadInput{u"unexpected argument '%1' for %2"_s.arg(p.positionalArguments().constFirst(), c.Name)};
    // Help and version are checked before repeats, so `--help` wins over a repeated option, though
    // not over a parse error or a stray argument.
    if (p.isSet(HelpOption))
        return HelpFor(c);
    if (p.isSet(VersionOption))
        return VersionText();
    RejectRepeats(p, c);
    return c.Execute(p);
}

QString Dispatch(const QStringList& arguments)
{
    if (arguments.size() < 2)
        throw BadInput{u"no command given; try '%1 --help'"_s.arg(Program)};
    const QString first = arguments[1];
    const bool help = first == u"--help"_s || first == u"-h"_s || first == u"help"_s;
    // "--version" and "help" take no further arguments; only "help COMMAND" with exactly three
    // arguments is accepted, and "help foo" fails as an unexpected argument.
    if (help || first == u"--version"_s) {
        // "help run" is the run command's help; any other word is a mistake,
        // not something to ignore.
        if (help && arguments.size() == 3)
            for (const auto& c : Commands())
                if (c.Name == arguments[2])
                    return HelpFor(c);
        if (arguments.size() > 2)
            throw BadInput{u"unexpected argument '%1' after %2"_s.arg(arguments[2], first)};
        return help ? GeneralHelp() : VersionText();
    }
    // Command names are tried before the dash test, so only an unmatched word that starts with '-'
    // is reported as an option.
    for (const auto& c : Commands())
        if (c.Name == first)
            return RunCommand(c, arguments);
    if (first.startsWith(u'-'))
        throw BadInput{u"unknown option '%1'; try '%2 --help'"_s.arg(first, Program)};
    throw BadInput{u"unknown command '%1'; try '%2 --help'"_s.arg(first, Program)};
}

/// One line whatever a path or argument in it holds: control characters,
/// and the bytes of an argument that were not UTF-8, are shown escaped.
QByteArray ErrorLine(const QString& message)
{
    QString line = Program + u": "_s;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        // A position `EscapedByte` marks yields that byte as two hex digits. Other C0 controls,
        // DEL and C1 controls are escaped the same way, so ESC appears as "\x1b".
        if (const int byte = EscapedByte(message, i); byte >= 0)
            line += u"\\x%1"_s.arg(byte, 2, 16, QChar(u'0'));
        else if (c == u'\n')
            line += u"\\n"_s;
        else if (c == u'\r')
            line += u"\\r"_s;
        else if (c == u'\t')
            line += u"\\t"_s;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            line += u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QChar(u'0'));
        else
            line += c;
    }
    // The single trailing newline is the only raw line break in the result.
    return (line + u'\n').toUtf8();
}

} // namespace

CommandOutput RunCommandLine(const QStringList& arguments)
{
    // The model's state is global: commands start from the start-up state,
    // and the caller gets back the state it had.
    const ModelStateScope scope(ModelStart::StartUp);
    CommandOutput result;
    try {
        // `Out` is set only when `Dispatch` returns, so a thrown error leaves stdout empty.
        result.Out = Dispatch(arguments).toUtf8();
    } catch (const BadInput& e) {
        result = {ExitBadInput, {}, ErrorLine(e.Message)};
    } catch (const OutputError& e) {
        // An unwritable output is treated like bad input and exits with code 2.
        result = {ExitBadInput, {}, ErrorLine(e.Message)};
    } catch (const std::exception& e) {
        // Any other standard exception exits with code 1, and its `what()` text is decoded as
        // local 8-bit before escaping.
        result = {ExitFailure, {}, ErrorLine(u"failed: "_s + QString::fromLocal8Bit(e.what()))};
    }
    return result;
}

// Goes through `ErrorLine`, so this line has the same program prefix and escaping as other errors.
QByteArray StdoutFailure(int error) { return ErrorLine(u"cannot write standard output: "_s + SystemReason(error)); }

} // namespace kvarnel::sim
