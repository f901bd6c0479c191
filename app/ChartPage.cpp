// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's chart as a page to keep: its caption, the picture, and
// saving and printing it through Qt's dialogs in the stand's language.
#include "LabMode.h"

#include "Dialogs.h"
#include "Language.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace kvarnel {

using namespace platform;

namespace {
/// The lab's texts, kept by the model in Russian, in the stand's language.
QString LabText(const char* text) { return QCoreApplication::translate("Lab", text); }
} // namespace

TLabMode::CaptionFormats TLabMode::ChartCaptionFormats()
{
    return CaptionFormats{
        QCoreApplication::translate("Stand", "Осаждение твёрдых частиц в горизонтальной отстойной камере"),
        tr("Размеры частиц: %1"),
        tr("Жидкость: %1, плотность %2 кг/м³, вязкость %3 Па·с"),
        tr("Частицы: плотность %1 кг/м³, наибольший диаметр %2 мм"),
        tr("Насос: частота %1 Гц, расход %2 л/ч"),
        tr("%1: %2; %3: %4"),
        tr("Опыт окончен %1, проходов: %2"),
        tr("Опыт остановлен %1, проходов: %2"),
        QStringLiteral("d MMMM yyyy, HH:mm:ss"),
        LabText(FlowModelCaption),
        {LabText(FlowModelNames(FlowModel::Stand).russianName), LabText(FlowModelNames(FlowModel::Ideal).russianName)},
        LabText(DragLawCaption),
        {LabText(DragLawNames(DragLaw::Stand).russianName), LabText(DragLawNames(DragLaw::Standard).russianName)},
    };
}

QStringList TLabMode::ChartCaption() const
{
    if (!haveRun_)
        return {};
    const CaptionFormats formats = ChartCaptionFormats();
    const artgen::StandReadings r = ReadingsFor(runSettings_);
    return QStringList{
        formats.Zone.arg(ZoneCaption(zone_)),
        formats.Liquid.arg(artgen::LiquidName(r.LiquidPosition), r.LiquidDensity,
                           artgen::WithDecimalMark(r.LiquidViscosity)),
        formats.Particles.arg(r.ParticleDensity, artgen::WithDecimalMark(r.Diameter)),
        formats.Pump.arg(artgen::WithDecimalMark(r.Frequency))
            .arg(FlowReadingLitresPerHour(runSettings_.pumpFrequency)),
        formats.Laws.arg(formats.FlowCaption, formats.Flows[runSettings_.flow == FlowModel::Ideal ? 1 : 0],
                         formats.DragCaption, formats.Drags[runSettings_.drag == DragLaw::Standard ? 1 : 0]),
        (runStopped_ ? formats.Stopped : formats.Ended)
            .arg(QLocale(CurrentLanguage() == Language::English ? QLocale::English : QLocale::Russian)
                     .toString(runEnd_, formats.When))
            .arg(runPasses_),
    };
}

QImage TLabMode::ChartPage()
{
    if (!haveRun_)
        return {};
    const QString title = ChartCaptionFormats().Title;
    const QStringList caption = ChartCaption();
    // The chart at twice its size, so that it prints sharply.
    constexpr int Scale = 2, Margin = 24, Gap = 12;
    const QImage picture = window_.ChartPicture(Scale);
    // The chart's own face, which it takes from the window.
    QFont titleFont = window_.font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    QFont textFont = window_.font();
    textFont.setPixelSize(16);
    const QFontMetrics titleMetrics(titleFont), textMetrics(textFont);
    const QSize chartSize = picture.size();
    int width = chartSize.width();
    width = std::max(width, titleMetrics.horizontalAdvance(title));
    for (const QString& line : caption)
        width = std::max(width, textMetrics.horizontalAdvance(line));
    const int height = titleMetrics.height() + Gap + chartSize.height() + Gap +
                       static_cast<int>(caption.size()) * textMetrics.lineSpacing();
    QImage page(width + 2 * Margin, height + 2 * Margin, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    int y = Margin;
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRect(Margin, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleMetrics.height() + Gap;
    p.drawImage(QPoint(Margin, y), picture);
    y += chartSize.height() + Gap;
    p.setFont(textFont);
    for (const QString& line : caption) {
        p.drawText(QRect(Margin, y, width, textMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += textMetrics.lineSpacing();
    }
    return page;
}

namespace {

/// Where the save dialog opens: the user's Pictures folder, else home.
QString PicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

/// Qt's dialogs belong to the window on the screen, as the boxes do: in the
/// scaled view the stand lies inside the host's scene, and a dialog of its
/// own would be drawn in there too.
QWidget* DialogOwner(QWidget& stand)
{
    QWidget* const owner = BoxOwner();
    return owner != nullptr ? owner : &stand;
}

} // namespace

void TLabMode::GiveTheKeyboardBack()
{
    // Without a window manager nobody else gives the keyboard back. Asked at
    // once, the X server may still see the dialog's later focus time and
    // ignore the request; asked again once the dialog's closing events are
    // in, it is taken.
    QWidget* const window = DialogOwner(window_);
    window->activateWindow();
    QTimer::singleShot(0, window, [window] { window->activateWindow(); });
    QTimer::singleShot(100, window, [window] {
        if (!window->isActiveWindow())
            window->activateWindow();
    });
}

void TLabMode::SaveChart()
{
    const QImage page = ChartPage();
    if (page.isNull()) {
        ShowMessageBox(MessageKind::Information, tr("Сохранять пока нечего: опытов ещё не было"));
        return;
    }
    QFileDialog dialog(DialogOwner(window_), tr("Сохранить диаграмму"), PicturesFolder(), tr("Рисунок PNG (*.png)"));
    // Qt's own dialog speaks the stand's language; the desktop's would speak its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added before the overwrite question, so that it asks about the file
    // that will be written.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(runEnd_.toString(QStringLiteral("'kvarnel-'yyyy-MM-dd-HHmmss'.png'")));
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    GiveTheKeyboardBack();
    if (!chosen)
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (const QString failure = SavePicture(page, path); !failure.isEmpty())
        ShowMessageBox(MessageKind::Error, tr("Не удалось сохранить диаграмму") + QStringLiteral("\r") + path +
                                               QStringLiteral("\r") + failure);
}

QString SavePicture(const QImage& picture, const QString& path)
{
    // Encoded in memory, then written beside the file and put in its place
    // only when whole: a full disk or a size limit leaves the file that was
    // there as it was.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QStringLiteral("PNG");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(png) != png.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

void TLabMode::PrintChart()
{
    const QImage page = ChartPage();
    if (page.isNull()) {
        ShowMessageBox(MessageKind::Information,
                       QCoreApplication::translate("Lab", "Печатать пока нечего: опытов ещё не было"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Kvarnel"));
    QPrintDialog dialog(&printer, DialogOwner(window_));
    const bool print = dialog.exec() == QDialog::Accepted;
    GiveTheKeyboardBack();
    if (!print)
        return;
    QPainter p(&printer);
    // The page across the printable width, or its height, keeping its shape.
    const QRect area = p.viewport();
    QSize size = page.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    p.setViewport(area.x(), area.y(), size.width(), size.height());
    p.setWindow(page.rect());
    p.drawImage(0, 0, page);
}

} // namespace kvarnel
