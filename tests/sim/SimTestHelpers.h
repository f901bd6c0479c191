// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator run in-process, as the command line would run it.
#include "SimCommandLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace kvarnel::testing {

inline sim::CommandOutput Sim(QStringList args)
{
    args.prepend(QStringLiteral("kvarnel-sim"));
    return sim::RunCommandLine(args);
}

/// The JSON object a command printed; a parse error fails the test.
inline QJsonObject JsonOf(const sim::CommandOutput& r)
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(r.Out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

} // namespace kvarnel::testing
