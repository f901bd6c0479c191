// SPDX-License-Identifier: GPL-3.0-or-later
// The stand's typefaces and its boxes are drawn from their own font files,
// which the package depends on, whatever fonts carry their family names.
#include "Dialogs.h"
#include "FontFiles.h"
#include "Fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

using namespace kvarnel::platform;
using kvarnel::testing::AmongLookalikeFonts;
using kvarnel::testing::DrawnFromFile;

namespace {

constexpr Typeface Faces[] = {Typeface::Sans, Typeface::SansCondensed, Typeface::Serif, Typeface::Mono};

QString Path(const char* path) { return QString::fromUtf8(path); }

TEST(StandFonts, EveryTypefaceAndWeightIsDrawnFromItsFile)
{
    ASSERT_EQ(LoadTypefaces().toStdString(), "");
    for (const Typeface face : Faces) {
        const TypefaceFiles files = FilesOf(face);
        for (const int pixels : {11, 19}) {
            EXPECT_TRUE(DrawnFromFile(TypefaceFont(face, pixels), Path(files.Regular)));
            EXPECT_TRUE(DrawnFromFile(TypefaceFont(face, pixels, true), Path(files.Bold)));
        }
        // Among look-alikes the family name alone leads elsewhere, so the
        // checks above could fail.
        if (AmongLookalikeFonts()) {
            EXPECT_FALSE(DrawnFromFile(QFont(QLatin1StringView(files.Family)), Path(files.Regular))) << files.Family;
        }
    }
}

// The window's own texts are in Liberation Sans; its boxes, as before the
// window exists, in the plain desktop's DejaVu Sans.
TEST(StandFonts, WindowTextsAndBoxesFromTheirFiles)
{
    SetMessageSink({});
    QWidget window;
    window.setFont(WindowTextFont());
    EXPECT_TRUE(DrawnFromFile(window.font(), Path(FilesOf(Typeface::SansCondensed).Regular)));
    EXPECT_EQ(window.font().pixelSize(), 11);
    window.show();
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), &window}) {
        SetBoxOwner(owner);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_TRUE(DrawnFromFile(box->font(), Path(FilesOf(Typeface::Sans).Regular)));
            EXPECT_EQ(box->font().pixelSize(), 12);
            box->accept();
        });
        ShowMessageBox(MessageKind::Warning, QStringLiteral("line"));
        EXPECT_TRUE(seen) << (owner != nullptr ? "with" : "without") << " the window";
    }
    SetBoxOwner(nullptr);
}

// Each file lies where its package puts it, and the program's package
// depends on that package.
TEST(StandFonts, EveryFileIsItsPackagesAndThePackageDependsOnIt)
{
    const QStringList depends = QString::fromUtf8(KVARNEL_FONT_PACKAGES).split(u' ');
    for (const Typeface face : Faces) {
        const TypefaceFiles files = FilesOf(face);
        EXPECT_TRUE(depends.contains(QLatin1StringView(files.Package))) << files.Package;
        // The package's list of files, as dpkg keeps it (read, not asked
        // for: a child process would trip ThreadSanitizer's fork handling).
        QFile list(QStringLiteral("/var/lib/dpkg/info/%1.list").arg(QLatin1StringView(files.Package)));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << files.Package;
        const QList<QByteArray> owned = list.readAll().split('\n');
        for (const char* path : {files.Regular, files.Bold})
            EXPECT_TRUE(owned.contains(QByteArray(path))) << path << " is not " << files.Package << "'s";
    }
}

TEST(StandFonts, AFileThatIsNoSingleFontIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile real(Path(FilesOf(Typeface::Serif).Regular));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray font = real.readAll();
    QByteArray collection = font; // a font collection's tag where a font's version stands
    collection.replace(0, 4, "ttcf");
    QByteArray nameless = font; // the name table's tag renamed
    nameless.replace(nameless.indexOf("name", 12), 4, "nome");
    const qsizetype directoryEnd = 12 + 16 * ((static_cast<quint8>(font[4]) << 8) | static_cast<quint8>(font[5]));
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"text", "not a font at all\n"},
        {"cut after its table directory", font.left(directoryEnd)},
        {"a collection", collection},
        {"without a name table", nameless},
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(QString::fromUtf8(c.what)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        EXPECT_FALSE(AddFontFileAs(file.fileName(), QStringLiteral("Kvarnel Refused"))) << c.what;
    }
    EXPECT_FALSE(AddFontFileAs(dir.filePath(QStringLiteral("missing.ttf")), QStringLiteral("Kvarnel Refused")));
}

} // namespace
