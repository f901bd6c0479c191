// SPDX-License-Identifier: GPL-3.0-or-later
#include "Facts.h"

#include "ChamberScene.h"
#include "Contact.h"
#include "Dialogs.h"
#include "IdealChamber.h"
#include "LabMode.h"
#include "Language.h"
#include "MainUnit.h"
#include "ModelState.h"
#include "PageTexts.h"
#include "ScenePng.h"
#include "Settings.h"
#include "SettlingLaw.h"
#include "stand/Layout.h"
#include "stand/StandParts.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kvarnel::webfacts {

namespace {

using namespace Qt::StringLiterals;
using platform::MessageKind;

[[noreturn]] void Refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

QJsonArray Rect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QString AccessibleText(QWidget* w, QAccessible::Text which)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(which) : QString();
}

/// A liquid's command-line key with a capital: "Water".
QString Capitalised(const char* key)
{
    QString text = QString::fromLatin1(key);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

/// The site settings would put one machine's contact lines into every
/// page built there: the page keeps the stand's own.
void UseNoSiteSettings()
{
    static QTemporaryDir empty;
    if (!empty.isValid())
        Refuse(u"cannot make an empty folder for the site settings"_s);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(empty.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(empty.path()));
    ReadSiteSettings();
}

// ---- Message boxes ------------------------------------------------------------

struct Box {
    MessageKind Kind;
    QString Text;
};

/// Takes every box the window shows while it lives.
class BoxRecorder {
public:
    BoxRecorder()
    {
        platform::SetMessageSink([this](MessageKind kind, const QString& text) { boxes_.push_back({kind, text}); });
    }
    ~BoxRecorder() { platform::SetMessageSink({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<Box> Take() { return std::exchange(boxes_, {}); }

private:
    std::vector<Box> boxes_;
};

QString KindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return u"warning"_s;
    case MessageKind::Information:
        return u"information"_s;
    case MessageKind::Error:
        return u"error"_s;
    case MessageKind::Plain:
        break;
    }
    return u"plain"_s;
}

// ---- The window ---------------------------------------------------------------

struct WindowDeleter {
    void operator()(TKVARNEL* window) const
    {
        // The window loaded the scene, which its close handler frees; a
        // window that was not closed leaves it behind.
        ReleaseSceneResources();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
using Window = std::unique_ptr<TKVARNEL, WindowDeleter>;

Window MakeWindow(BoxRecorder& boxes)
{
    Window window(new TKVARNEL);
    // A scene picture the window cannot find costs it its frames, which the
    // page does not take from it; a box is still worth a word.
    for (const Box& box : boxes.Take())
        std::fprintf(stderr, "kvarnel-webfacts: the window said: %s\n", qUtf8Printable(box.Text));
    return window;
}

/// What a control is on the page: its action and what kind of thing it is.
struct Role {
    QWidget* Widget;
    QString Action;
    QString Kind; ///< "key", "text", "reading", "chart", "picture" or "note"
};

/// Every part of the window that the page shows, by the member that holds it.
std::vector<Role> Roles(TKVARNEL& w)
{
    std::vector<Role> roles{
        {w.Image1, u"stand"_s, u"picture"_s},
        {w.SpeedButton1, u"start"_s, u"key"_s},
        {w.SpeedButton2, u"stop"_s, u"key"_s},
        {w.SpeedButton3, u"pumpUp"_s, u"key"_s},
        {w.SpeedButton4, u"pumpDown"_s, u"key"_s},
        {w.SpeedButton5, u"densityUp"_s, u"key"_s},
        {w.SpeedButton7, u"densityDown"_s, u"key"_s},
        {w.SpeedButton6, u"diameterUp"_s, u"key"_s},
        {w.SpeedButton8, u"diameterDown"_s, u"key"_s},
        {w.Button1, u"zone1"_s, u"key"_s},
        {w.Button2, u"zone2"_s, u"key"_s},
        {w.Button3, u"zone3"_s, u"key"_s},
        {w.Button4, u"outlet"_s, u"key"_s},
        {w.Button5, u"exit"_s, u"key"_s},
        {w.StaticText1, u"banner"_s, u"text"_s},
        {w.Chart1, u"chart"_s, u"chart"_s},
        {w.LiquidReading, u"liquidReading"_s, u"reading"_s},
        {w.FrequencyReading, u"frequencyReading"_s, u"reading"_s},
        {w.DensityReading, u"densityReading"_s, u"reading"_s},
        {w.DiameterReading, u"diameterReading"_s, u"reading"_s},
        {w.StaticText2, u"flowReading"_s, u"reading"_s},
    };
    if (!w.HasLabKeys())
        return roles;
    roles.push_back({w.KnobKey, u"liquidNext"_s, u"key"_s});
    for (int i = 0; i < LiquidCount; ++i)
        roles.push_back({w.LiquidKeys[i], u"liquid"_s + Capitalised(LiquidInfo(static_cast<Liquid>(i)).key), u"key"_s});
    roles.push_back({w.FlowSwitchKey, u"flowSwitch"_s, u"key"_s});
    roles.push_back({w.DragSwitchKey, u"dragSwitch"_s, u"key"_s});
    // The notes the laboratory writes around its chart after a run.
    static const QRegularExpression note(u"^ChartNote\\d+$"_s);
    for (QLabel* label : w.findChildren<QLabel*>(note, Qt::FindDirectChildrenOnly))
        roles.push_back({label, u"chartNote"_s, u"note"_s});
    return roles;
}

/// The roles in the window's focus chain: the order in which Tab reaches
/// those that take the focus, with the others where the chain holds them,
/// so that one order serves Tab and reading alike.
std::vector<Role> InFocusChain(TKVARNEL& w, const std::vector<Role>& roles)
{
    const auto roleOf = [&roles](const QWidget* widget) {
        return std::find_if(roles.begin(), roles.end(), [widget](const Role& r) { return r.Widget == widget; });
    };
    // Whatever the window tells a screen reader has its part on the page.
    for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool tells = !AccessibleText(child, QAccessible::Name).isEmpty() ||
                           !AccessibleText(child, QAccessible::Description).isEmpty();
        if (tells && !child->isHidden() && roleOf(child) == roles.end())
            Refuse(u"the window's %1 has no part on the page"_s.arg(child->objectName()));
    }
    std::vector<Role> ordered;
    const QWidget* at = w.nextInFocusChain();
    for (int steps = 0; at != &w && steps < 10000; ++steps, at = at->nextInFocusChain()) {
        if (const auto found = roleOf(at); found != roles.end())
            ordered.push_back(*found);
    }
    if (ordered.size() != roles.size())
        Refuse(u"the window's focus chain misses some of its controls"_s);
    return ordered;
}

/// A control as one language's window has it; its widget lives only as
/// long as the window.
struct Control {
    Role Is;
    QString Id; ///< the widget's object name
    QRect Rect;
    bool TabStop;
    bool Enabled;
    QJsonObject Said; ///< name, description and the text it shows
    QJsonObject Box;  ///< the box a press shows in the demonstration; empty for none
};

std::vector<Control> Controls(TKVARNEL& w)
{
    std::vector<Control> controls;
    for (const Role& role : InFocusChain(w, Roles(w))) {
        QWidget* widget = role.Widget;
        if (widget->objectName().isEmpty())
            Refuse(u"a %1 of the window has no name"_s.arg(role.Action));
        QJsonObject said{{u"name"_s, AccessibleText(widget, QAccessible::Name)},
                         {u"description"_s, AccessibleText(widget, QAccessible::Description)}};
        QString shown;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            shown = button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            shown = label->text();
        if (!shown.isEmpty())
            said.insert(u"text"_s, shown);
        const bool tabStop = (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        controls.push_back({role, widget->objectName(), widget->geometry(), tabStop, widget->isEnabled(), said, {}});
    }
    return controls;
}

/// The key of `text` among `texts`; every box the stand shows has one.
QString TextKey(const QJsonObject& texts, const QString& text, const QString& shownBy)
{
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (it.value().toString() == text)
            return it.key();
    Refuse(u"the box that %1 shows has no entry among the texts"_s.arg(shownBy));
}

/// Presses every key of the demonstration as a user would and notes the
/// box each shows. The start key is left alone, as it would start a run;
/// the exit key goes last, as it closes the window.
void RecordPresses(TKVARNEL& w, std::vector<Control>& controls, const QJsonObject& texts, BoxRecorder& boxes)
{
    std::vector<Control*> pressed;
    for (Control& c : controls)
        if (c.Is.Widget != w.SpeedButton1 && (c.Is.Kind == u"key" || c.Is.Widget == w.Image1))
            pressed.push_back(&c);
    std::stable_partition(pressed.begin(), pressed.end(), [&w](const Control* c) { return c->Is.Widget != w.Button5; });
    boxes.Take();
    for (Control* c : pressed) {
        if (c->Is.Widget == w.Image1)
            emit w.Image1->clicked();
        else
            static_cast<QAbstractButton*>(c->Is.Widget)->click();
        const std::vector<Box> shown = boxes.Take();
        if (shown.size() > 1)
            Refuse(u"%1 shows more than one box"_s.arg(c->Is.Action));
        if (shown.size() == 1)
            c->Box = {{u"kind"_s, KindName(shown[0].Kind)}, {u"text"_s, TextKey(texts, shown[0].Text, c->Is.Action)}};
    }
}

// ---- Texts --------------------------------------------------------------------

/// The readings' texts as the window words them, with their values left as
/// the placeholders %1 (the liquid's %1 to %3): the window is told of
/// readings whose values are those placeholders.
void PutReadingFormats(TKVARNEL& w, QJsonObject& texts)
{
    artgen::StandReadings placeholders;
    placeholders.LiquidPosition = 0;
    placeholders.LiquidDensity = u"%2"_s;
    placeholders.LiquidViscosity = u"%3"_s;
    placeholders.Frequency = u"%1"_s;
    placeholders.ParticleDensity = u"%1"_s;
    placeholders.Diameter = u"%1"_s;
    w.DescribeReadings(placeholders, u"%1"_s);
    const std::pair<const char*, QLabel*> readings[] = {
        {"readingLiquid", w.LiquidReading},   {"readingFrequency", w.FrequencyReading},
        {"readingDensity", w.DensityReading}, {"readingDiameter", w.DiameterReading},
        {"readingFlow", w.StaticText2},
    };
    for (const auto& [key, label] : readings) {
        const QString name = label->accessibleName();
        QString value = label->accessibleDescription();
        // The name is a caption before the value.
        if (!name.endsWith(value) || name.size() == value.size())
            Refuse(u"the name of %1 is not a caption before its value"_s.arg(label->objectName()));
        const QString caption = name.chopped(value.size());
        if (label == w.LiquidReading) {
            // The liquid's name is written into the value: take it back out.
            const QString liquid = artgen::LiquidName(placeholders.LiquidPosition);
            if (!value.startsWith(liquid))
                Refuse(u"the liquid's reading does not begin with its name"_s);
            value = u"%1"_s + value.sliced(liquid.size());
        }
        texts.insert(QLatin1String(key), value);
        texts.insert(QString::fromLatin1(key) + u"Name"_s, caption + value);
    }
}

QJsonObject Texts(TKVARNEL& w)
{
    QJsonObject texts = PageTexts(CurrentLanguage() == Language::English);
    const auto put = [&texts](const QString& key, const QString& text) {
        if (texts.contains(key))
            Refuse(u"two texts are called %1"_s.arg(key));
        texts.insert(key, text);
    };
    put(u"windowTitle"_s, w.windowTitle());
    put(u"banner"_s, BannerText());
    put(u"notice"_s, NoticeText());
    put(u"contact"_s, ContactText());
    put(u"boxWarning"_s, platform::MessageBoxTitle(MessageKind::Warning));
    put(u"boxInformation"_s, platform::MessageBoxTitle(MessageKind::Information));
    put(u"boxError"_s, platform::MessageBoxTitle(MessageKind::Error));
    put(u"chartEmpty"_s, w.Chart1->DataText());
    put(u"labNotice"_s, LabNotice());
    put(u"draining"_s, DrainingNotice());
    for (const auto& [name, note] : LabNoteTexts())
        put(name, note);
    put(u"decimalMark"_s, artgen::WithDecimalMark(u","_s));
    for (int i = 0; i < LiquidCount; ++i)
        put(u"liquid"_s + Capitalised(LiquidInfo(static_cast<Liquid>(i)).key), artgen::LiquidName(i));
    for (int zone = 1; zone <= ZoneCount; ++zone)
        put(u"zoneCaption%1"_s.arg(zone), ZoneCaption(zone));
    const artgen::StandReadings lab = ReadingsFor(StartSettings());
    put(u"flowCaption"_s, lab.FlowSwitch.Caption);
    put(u"flowStand"_s, lab.FlowSwitch.Left);
    put(u"flowIdeal"_s, lab.FlowSwitch.Right);
    put(u"dragCaption"_s, lab.DragSwitch.Caption);
    put(u"dragStand"_s, lab.DragSwitch.Left);
    put(u"dragStandard"_s, lab.DragSwitch.Right);
    PutReadingFormats(w, texts);
    return texts;
}

// ---- Limits -------------------------------------------------------------------

/// A float as the shortest decimal that reads back as it (0.001f is 0.001).
double Shortest(float value)
{
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = 0;
    std::from_chars(buffer, written.ptr, shortest);
    return shortest;
}

/// Millimetres to the micrometre, free of the products' binary noise.
double Millimetres(double mm) { return std::round(mm * 1000) / 1000; }

/// How many digits follow the decimal comma of a display's text ("50,0": 1).
int Decimals(const QString& shown)
{
    const qsizetype comma = shown.indexOf(u',');
    return comma < 0 ? 0 : int(shown.size() - comma - 1);
}

/// The unit of an English reading's format: "%1 Hz" gives "Hz".
QString Unit(const QJsonObject& english, const char* key)
{
    QString unit = english.value(QLatin1String(key)).toString();
    if (!unit.startsWith(u"%1 "_s))
        Refuse(u"the English %1 has no unit after its value"_s.arg(QLatin1String(key)));
    return unit.sliced(3);
}

QJsonObject Limits(const QJsonObject& english)
{
    const StandSettings start = StartSettings();
    const artgen::StandReadings shown = ReadingsFor(start);
    QJsonObject minByLiquid;
    QJsonArray liquids;
    for (int i = 0; i < LiquidCount; ++i) {
        const LiquidData& liquid = LiquidInfo(static_cast<Liquid>(i));
        minByLiquid.insert(QLatin1String(liquid.key), MinParticleDensity(liquid.id));
        liquids.append(QJsonObject{{u"key"_s, QLatin1String(liquid.key)},
                                   {u"density"_s, liquid.density},
                                   {u"viscosity"_s, Shortest(liquid.viscosity)}});
    }
    const auto choices = [](const ChoiceNames& a, const ChoiceNames& b, const ChoiceNames& chosen) {
        return QJsonObject{{u"start"_s, QLatin1String(chosen.key)},
                           {u"choices"_s, QJsonArray{QLatin1String(a.key), QLatin1String(b.key)}}};
    };
    return {
        {u"frequency"_s, QJsonObject{{u"min"_s, MinPumpFrequency},
                                     {u"max"_s, MaxPumpFrequency},
                                     {u"step"_s, PumpFrequencyStep},
                                     {u"start"_s, start.pumpFrequency},
                                     {u"decimals"_s, Decimals(shown.Frequency)},
                                     {u"unit"_s, Unit(english, "readingFrequency")}}},
        {u"density"_s, QJsonObject{{u"min"_s, MinParticleDensity(start.liquid)},
                                   {u"max"_s, MaxParticleDensity},
                                   {u"step"_s, ParticleDensityStep},
                                   {u"start"_s, start.particleDensity},
                                   {u"minByLiquid"_s, minByLiquid},
                                   {u"unit"_s, Unit(english, "readingDensity")}}},
        {u"diameter"_s,
         QJsonObject{{u"min"_s, Millimetres(MaxDiameterMm(MinSizeRange))},
                     {u"max"_s, Millimetres(MaxDiameterMm(MaxSizeRange))},
                     {u"step"_s, Millimetres(MaxDiameterMm(MinSizeRange + 1) - MaxDiameterMm(MinSizeRange))},
                     {u"start"_s, Millimetres(MaxDiameterMm(start.sizeRange))},
                     {u"decimals"_s, Decimals(shown.Diameter)},
                     {u"unit"_s, Unit(english, "readingDiameter")},
                     {u"sizeRange"_s,
                      QJsonObject{{u"min"_s, MinSizeRange}, {u"max"_s, MaxSizeRange}, {u"start"_s, start.sizeRange}}}}},
        // The flow meter follows the pump.
        {u"flow"_s, QJsonObject{{u"min"_s, FlowReadingLitresPerHour(MinPumpFrequency)},
                                {u"max"_s, FlowReadingLitresPerHour(MaxPumpFrequency)},
                                {u"start"_s, FlowReadingLitresPerHour(start.pumpFrequency)},
                                {u"unit"_s, Unit(english, "readingFlow")}}},
        {u"liquid"_s, QJsonObject{{u"start"_s, QLatin1String(LiquidInfo(start.liquid).key)}, {u"choices"_s, liquids}}},
        {u"flowModel"_s,
         choices(FlowModelNames(FlowModel::Stand), FlowModelNames(FlowModel::Ideal), FlowModelNames(start.flow))},
        {u"dragLaw"_s,
         choices(DragLawNames(DragLaw::Stand), DragLawNames(DragLaw::Standard), DragLawNames(start.drag))},
    };
}

// ---- Both languages -----------------------------------------------------------

/// One language's windows, the demonstration's and the laboratory's.
struct Spoken {
    std::vector<Control> Controls;
    std::vector<Control> LabControls;
    QJsonObject Texts;
    QString Picture;
};

Spoken Gather(Language language, BoxRecorder& boxes)
{
    UseLanguage(language);
    if (CurrentLanguage() != language)
        Refuse(u"the English texts are missing"_s);
    Spoken spoken;
    const QString picture = StandPictureResource();
    if (!picture.startsWith(u":/"_s))
        Refuse(u"the stand picture %1 is not one of the program's own"_s.arg(picture));
    spoken.Picture = picture.sliced(2);

    Window demo = MakeWindow(boxes);
    spoken.Controls = Controls(*demo);
    spoken.Texts = Texts(*demo);
    RecordPresses(*demo, spoken.Controls, spoken.Texts, boxes);
    demo.reset();

    // The laboratory's window, with the notes that a run at the start
    // settings which caught nothing leaves around its chart.
    Window lab = MakeWindow(boxes);
    StartLabMode(*lab, std::string());
    LabRunFacts run;
    run.FlowSpeedMps = static_cast<double>(RunFlowSpeed(NominalFlowSpeedAt(CurrentSettings().pumpFrequency))) /
                       PixelsPerStepPerMetrePerSecond;
    run.IdealCutUm = IdealCutDiameterUm();
    const SizeRows nothingCaught{};
    lab->ShowChartAnnotations(LabAnnotations(run, nothingCaught, 1));
    spoken.LabControls = Controls(*lab);
    return spoken;
}

/// The controls of both languages' windows as one list: what they share
/// once, what each language says under its code. A rectangle that differs
/// (a label sized to its text) is given under each language as well.
QJsonArray Merged(const std::vector<Control>& russian, const std::vector<Control>& english)
{
    if (russian.size() != english.size())
        Refuse(u"the Russian and the English window have different controls"_s);
    QJsonArray merged;
    for (std::size_t i = 0; i < russian.size(); ++i) {
        const Control& ru = russian[i];
        const Control& en = english[i];
        const QString& id = ru.Id;
        if (id != en.Id || ru.Is.Action != en.Is.Action || ru.TabStop != en.TabStop || ru.Enabled != en.Enabled ||
            ru.Box != en.Box)
            Refuse(u"the Russian and the English window differ at %1"_s.arg(id));
        QJsonObject ruSaid = ru.Said;
        QJsonObject enSaid = en.Said;
        if (ru.Rect != en.Rect) {
            ruSaid.insert(u"rect"_s, Rect(ru.Rect));
            enSaid.insert(u"rect"_s, Rect(en.Rect));
        }
        QJsonObject control{{u"id"_s, id},
                            {u"action"_s, ru.Is.Action},
                            {u"kind"_s, ru.Is.Kind},
                            {u"rect"_s, Rect(ru.Rect)},
                            {u"tabStop"_s, ru.TabStop},
                            {u"enabled"_s, ru.Enabled},
                            {u"ru"_s, ruSaid},
                            {u"en"_s, enSaid}};
        if (!ru.Box.isEmpty())
            control.insert(u"box"_s, ru.Box);
        merged.append(control);
    }
    return merged;
}

} // namespace

QJsonObject GatherFacts()
{
    UseNoSiteSettings();
    // The tool never changes the display, whatever a window's close asks.
    KeepDisplay = true;
    InitChamberGeometry();
    SetModelParameters();

    BoxRecorder boxes;
    const Spoken russian = Gather(Language::Russian, boxes);
    const Spoken english = Gather(Language::English, boxes);
    UseLanguage(Language::Russian);

    return {
        {u"version"_s, QStringLiteral(KVARNEL_VERSION)},
        {u"stand"_s, QJsonObject{{u"width"_s, artgen::StandSize.width()}, {u"height"_s, artgen::StandSize.height()}}},
        {u"chamberWindow"_s, Rect(artgen::ChamberWindow)},
        {u"chartArea"_s, Rect(artgen::ChartArea)},
        // The band is left, top, right and bottom (exclusive), as the scene
        // code keeps it.
        {u"scene"_s, QJsonObject{{u"width"_s, ComposedWidth},
                                 {u"height"_s, ComposedHeight},
                                 {u"band"_s, QJsonArray{ChamberBand.Left, ChamberBand.Top, ChamberBand.Right,
                                                        ChamberBand.Bottom}}}},
        {u"controls"_s, Merged(russian.Controls, english.Controls)},
        {u"labControls"_s, Merged(russian.LabControls, english.LabControls)},
        {u"texts"_s, QJsonObject{{u"ru"_s, russian.Texts}, {u"en"_s, english.Texts}}},
        {u"limits"_s, Limits(english.Texts)},
        {u"pictures"_s, QJsonObject{{u"ru"_s, russian.Picture},
                                    {u"en"_s, english.Picture},
                                    {u"scene"_s, QLatin1String(ScenePngFile)}}},
    };
}

} // namespace kvarnel::webfacts
