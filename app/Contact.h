// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who to contact about the program: shown in the contact box. A deployer
// fills in the four lines below the heading; the values here are neutral
// placeholders.
#include <QString>

namespace kvarnel {

inline const QString ContactHeading = QStringLiteral("По вопросам приобретения обращаться:");
inline const QString ContactAddress = QStringLiteral("000000, г. Город, ул. Примерная, д. 1");
inline const QString ContactDepartment = QStringLiteral("Кафедра процессов и аппаратов");
inline const QString ContactPersons = QStringLiteral("Ответственный за лабораторный практикум");
inline const QString ContactEmail = QStringLiteral("E-mail: lab@example.org");

/// The contact box text, lines separated by a carriage return.
inline QString ContactText()
{
    const QChar cr(u'\r');
    return ContactHeading + cr + ContactAddress + cr + ContactDepartment + cr + ContactPersons + cr + ContactEmail;
}

} // namespace kvarnel
