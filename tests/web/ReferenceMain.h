// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the desktop's reference programs for the browser's tests read their
// command line and end, all alike: --help, no positional argument, a bad
// input said in one line with exit status 2, any other failure with 1.
#include "CommandSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <functional>

namespace kvarnel::reference {

/// Parses the application's arguments with `p` (its options added) and
/// returns what `run` returns, or the failure's exit status.
inline int RunReference(const char* program, QCommandLineParser& p,
                        const std::function<int(const QCommandLineParser&)>& run)
{
    using namespace Qt::StringLiterals;
    try {
        if (!p.parse(QCoreApplication::arguments()))
            throw sim::BadInput{p.errorText()};
        if (p.isSet(u"help"_s))
            p.showHelp(0);
        if (!p.positionalArguments().isEmpty())
            throw sim::BadInput{u"unexpected argument '%1'"_s.arg(p.positionalArguments().constFirst())};
        return run(p);
    } catch (const sim::BadInput& bad) {
        std::fprintf(stderr, "%s: %s\n", program, qUtf8Printable(bad.Message));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

} // namespace kvarnel::reference
