// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsOptions.h"

#include "CommandSupport.h"
#include "SettlingLaw.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Setting keys each option, the `--vary` name and each `Given` value; `OptionOf` and `Set` switch
// over all six members, so a new member needs a case in both.
enum class Setting { Liquid, Density, Frequency, MaxDiameter, Flow, Drag };

/// A figure for each value is drawn in its own colour; more would not tell
/// apart.
constexpr qsizetype MaxVaryValues = 8;

// Ties a setting to its option name, which is also the name `--vary` accepts, and to the CSV
// column that `Variation` records.
struct SettingName {
    Setting Which;
    QString Name;
    QString CsvName;
};

// Build applies given values in this array's order, so Liquid must stay ahead of Density: the
// liquid is set first and a given density then overrides whatever the liquid step left.
const SettingName SettingNames[] = {
    {Setting::Liquid, u"liquid"_s, u"liquid"_s},
    {Setting::Density, u"density"_s, u"density_kg_m3"_s},
    {Setting::Frequency, u"frequency"_s, u"frequency_hz"_s},
    {Setting::MaxDiameter, u"max-diameter"_s, u"max_diameter_mm"_s},
    {Setting::Flow, u"flow"_s, u"flow"_s},
    {Setting::Drag, u"drag"_s, u"drag"_s},
};

/// "liquid, density, frequency, max-diameter, flow or drag"
QString SettingList()
{
    // With the six entries this yields "liquid, density, frequency, max-diameter, flow or drag";
    // `takeLast` needs at least one name.
    QStringList names;
    for (const SettingName& n : SettingNames)
        names << n.Name;
    const QString last = names.takeLast();
    return names.join(u", "_s) + u" or "_s + last;
}

/// "water, oil or glycerin"
QString LiquidKeys()
{
    // Lists every liquid key by casting each index below `LiquidCount` to `Liquid`; needs
    // `LiquidCount` of at least one, since `takeLast` is called on the list.
    QStringList keys;
    for (int i = 0; i < LiquidCount; ++i)
        keys << QString::fromUtf8(LiquidInfo(static_cast<Liquid>(i)).key);
    const QString last = keys.takeLast();
    return keys.join(u", "_s) + u" or "_s + last;
}

const QCommandLineOption& LiquidOption()
{
    // A function-local static is built on first call, so its help text is formatted once and the
    // returned reference stays valid for every parser that adds it.
    static const QCommandLineOption option(
        u"liquid"_s, u"Liquid in the chamber: %1 (default water)."_s.arg(LiquidKeys()), u"NAME"_s);
    return option;
}

const QCommandLineOption& DensityOption()
{
    // Each `.arg` fills the lowest-numbered placeholder left, so the seven values go to %1..%7 in
    // the order written.
    static const QCommandLineOption option(
        u"density"_s,
        u"Particle density in kg/m³, in steps of %1 from %2 above the liquid's density (water %3, oil %4, "
        u"glycerin %5) to %6 (default %7, raised to the liquid's lowest)."_s.arg(ParticleDensityStep)
            .arg(MinDensityAboveLiquid)
            .arg(MinParticleDensity(Liquid::Water))
            .arg(MinParticleDensity(Liquid::Oil))
            .arg(MinParticleDensity(Liquid::Glycerin))
            .arg(MaxParticleDensity)
            .arg(StartSettings().particleDensity),
        u"KG_M3"_s);
    return option;
}

const QCommandLineOption& FrequencyOption()
{
    static const QCommandLineOption option(
        u"frequency"_s,
        u"Pump frequency in Hz, %1..%2 in steps of %3 (default %4); the flow speed is in proportion."_s
            .arg(MinPumpFrequency)
            .arg(MaxPumpFrequency)
            .arg(PumpFrequencyStep)
            .arg(StartSettings().pumpFrequency),
        u"HZ"_s);
    return option;
}

const QCommandLineOption& MaxDiameterOption()
{
    // %2 and %4 appear twice; `.arg` replaces every occurrence of the lowest placeholder, so the
    // second call fills both %2s and the fourth fills both %4s. The third divides micrometres by
    // 1000 to print the step in millimetres with two decimals.
    static const QCommandLineOption option(
        u"max-diameter"_s,
        u"Largest particle diameter in mm, %1..%2 in steps of %3 (default %2); the particles' diameters are "
        u"0, %4, %5, … µm up to it, in steps of %4 µm."_s.arg(MaxDiameterMm(MinSizeRange), 0, 'f', 2)
            .arg(MaxDiameterMm(MaxSizeRange), 0, 'f', 2)
            .arg(DiameterMicrometresPerSizePixel / 1000.0, 0, 'f', 2)
            .arg(DiameterMicrometresPerSizePixel)
            .arg(2 * DiameterMicrometresPerSizePixel),
        u"MM"_s);
    return option;
}

const QCommandLineOption& FlowOption()
{
    static const QCommandLineOption option(
        u"flow"_s,
        u"How the liquid moves through the chamber: stand (default), the stand's stream, which carries particles "
        u"down and to the right in six fixed regions where it bends around the partition walls; or ideal, plug "
        u"flow: every particle drifts right at the flow speed and settles at its own velocity, so only settling "
        u"decides where it lands."_s,
        u"MODEL"_s);
    return option;
}

const QCommandLineOption& DragOption()
{
    static const QCommandLineOption option(
        u"drag"_s,
        u"Settling velocity law: stand (default), Stokes below Ar %1 and Re = Ar/(18 + 0.575·√Ar) above; or "
        u"standard, the standard drag curve of a sphere, Cd = 24/Re·(1 + 0.15·Re^0.687) up to Re %2 and %3 "
        u"above."_s.arg(RegimeThreshold)
            .arg(StandardCurveLimit)
            .arg(ConstantDrag),
        u"LAW"_s);
    return option;
}

// `MaxDiameter` breaks out to the final return, so the function returns an option on every path,
// including a value outside the enum.
const QCommandLineOption& OptionOf(Setting which)
{
    switch (which) {
    case Setting::Liquid:
        return LiquidOption();
    case Setting::Density:
        return DensityOption();
    case Setting::Frequency:
        return FrequencyOption();
    case Setting::Flow:
        return FlowOption();
    case Setting::Drag:
        return DragOption();
    case Setting::MaxDiameter:
        break;
    }
    return MaxDiameterOption();
}

/// A value given on the command line, and where it was given, for messages.
struct Given {
    // `Where` is how the value was given, `Text` the raw string; both go verbatim into `Invalid`'s
    // message.
    Setting Which;
    QString Text;
    QString Where; ///< "--density" or "--vary density"
};

[[noreturn]] void Invalid(const Given& g, const QString& expected)
{
    // An example message is "invalid value 'x' for --density: expected a whole number of kg/m³".
    throw BadInput{u"invalid value '%1' for %2: expected %3"_s.arg(g.Text, g.Where, expected)};
}

int WholeNumber(const Given& g, const QString& unit)
{
    // Nine digits fit in 32 bits; longer numbers are far outside every limit.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(u"[0-9]{1,9}"_s));
    // The anchored pattern accepts only 1 to 9 ASCII digits: "0012" passes and gives 12, while
    // "-5", "3.0", " 7" and "" fail. Range limits are not checked here but by `CheckSettings` once
    // all values are set.
    if (!digits.match(g.Text).hasMatch())
        Invalid(g, u"a whole number of %1"_s.arg(unit));
    return g.Text.toInt();
}

void Set(StandSettings& s, const Given& g, bool densityGiven)
{
    switch (g.Which) {
    case Setting::Liquid: {
        // `FindLiquid` returns null for an unknown key, which is reported with the list of valid
        // keys.
        const LiquidData* liquid = FindLiquid(g.Text.toStdString());
        if (!liquid)
            Invalid(g, LiquidKeys());
        // With a density given, only the liquid id is stored, so the later density step decides
        // the density. Without one, `SelectLiquid` applies the liquid as the stand's selector
        // would.
        if (densityGiven)
            s.liquid = liquid->id;
        else
            SelectLiquid(s, liquid->id);
        return;
    }
    case Setting::Density:
        s.particleDensity = WholeNumber(g, u"kg/m³"_s);
        return;
    case Setting::Frequency:
        s.pumpFrequency = WholeNumber(g, u"Hz"_s);
        return;
    case Setting::MaxDiameter: {
        // Up to three integer digits and an optional fraction of one to six digits: "0.56" and
        // "12" pass, while ".5", "1." and "1,5" fail before any conversion.
        static const QRegularExpression decimal(QRegularExpression::anchoredPattern(u"[0-9]{1,3}(\\.[0-9]{1,6})?"_s));
        if (!decimal.match(g.Text).hasMatch())
            Invalid(g, u"millimetres such as 0.56"_s);
        const double mm = g.Text.toDouble();
        // An empty reason means the diameter is allowed; any other text is thrown as the whole
        // message.
        if (const std::string why = CheckMaxDiameterMm(mm); !why.empty())
            throw BadInput{QString::fromStdString(why)};
        // The millimetre value is stored as a size range, not as given, so two spellings of one
        // diameter can yield equal settings.
        s.sizeRange = SizeRangeForDiameterMm(mm);
        return;
    }
    case Setting::Flow: {
        const FlowModel* flow = FindFlowModel(g.Text.toStdString());
        if (!flow)
            Invalid(g, u"stand or ideal"_s);
        s.flow = *flow;
        return;
    }
    case Setting::Drag: {
        const DragLaw* drag = FindDragLaw(g.Text.toStdString());
        if (!drag)
            Invalid(g, u"stand or standard"_s);
        s.drag = *drag;
        return;
    }
    }
}

/// The options' settings, with `changed` in place of its option's value.
StandSettings Build(const QCommandLineParser& p, const Given* changed)
{
    // `changed` takes the place of its setting whether or not that option is set; `VariationOf`
    // has already rejected the case where both are given.
    std::vector<Given> given;
    for (const SettingName& n : SettingNames) {
        if (changed && changed->Which == n.Which)
            given.push_back(*changed);
        else if (p.isSet(OptionOf(n.Which)))
            given.push_back({n.Which, p.value(OptionOf(n.Which)), u"--"_s + n.Name});
    }
    // A density given through `--vary density=…` counts too, so each varied density survives the
    // liquid step.
    bool densityGiven = false;
    for (const Given& g : given)
        densityGiven = densityGiven || g.Which == Setting::Density;
    // Settings start from the start values every time, so one call's values never leak into
    // another's.
    StandSettings s = StartSettings();
    for (const Given& g : given)
        Set(s, g, densityGiven);
    // The whole combination is checked only after all values are set, since limits such as the
    // lowest particle density depend on the chosen liquid.
    if (const std::string why = CheckSettings(s); !why.empty())
        throw BadInput{QString::fromStdString(why)};
    return s;
}

} // namespace

QList<QCommandLineOption> SettingsOptions()
{
    // Copies of the static options, in the same order as `SettingNames`.
    return {LiquidOption(), DensityOption(), FrequencyOption(), MaxDiameterOption(), FlowOption(), DragOption()};
}

const QCommandLineOption& VaryOption()
{
    static const QCommandLineOption option(
        u"vary"_s,
        u"Run the series once for each of up to %1 different values of one setting, NAME one of %2, for example "
        u"liquid=water,oil,glycerin, frequency=10,30,50 or flow=stand,ideal: one table per value, and with --plot "
        u"one figure with a panel per zone that draws every value's curve."_s.arg(MaxVaryValues)
            .arg(SettingList()),
        u"NAME=V1,V2,…"_s);
    return option;
}

bool AnySettingGiven(const QCommandLineParser& p)
{
    // An option counts as given even when its value equals the default.
    for (const QCommandLineOption& o : SettingsOptions())
        if (p.isSet(o))
            return true;
    return false;
}

StandSettings SettingsOf(const QCommandLineParser& p) { return Build(p, nullptr); }

StandSettings ApplyOptions(const QCommandLineParser& p)
{
    // Building and checking come first, so a throw from `SettingsOf` means `ApplySettings` is
    // never reached.
    const StandSettings s = SettingsOf(p);
    ApplySettings(s);
    return s;
}

QStringList SettingsParts(const StandSettings& s)
{
    const LiquidData& liquid = LiquidInfo(s.liquid);
    // The viscosity is cast to double before formatting; the density is formatted with `arg`'s
    // default format.
    return {u"%1 (ρl %2 kg/m³, μ %3 Pa·s)"_s.arg(QString::fromUtf8(liquid.key))
                .arg(liquid.density)
                .arg(static_cast<double>(liquid.viscosity)),
            u"particles %1 kg/m³"_s.arg(s.particleDensity),
            u"largest diameter %1 mm"_s.arg(MaxDiameterMm(s.sizeRange), 0, 'f', 2),
            u"pump %1 Hz (%2 l/h)"_s.arg(s.pumpFrequency).arg(FlowReadingLitresPerHour(s.pumpFrequency)),
            s.flow == FlowModel::Ideal ? u"ideal chamber (plug flow)"_s : u"the stand's stream"_s,
            s.drag == DragLaw::Standard ? u"standard drag curve"_s : u"the stand's drag law"_s};
}

QStringList SettingsShortParts(const StandSettings& s)
{
    return {QString::fromUtf8(LiquidInfo(s.liquid).key),
            u"%1 kg/m³"_s.arg(s.particleDensity),
            u"d ≤ %1 mm"_s.arg(MaxDiameterMm(s.sizeRange), 0, 'f', 2),
            u"%1 Hz"_s.arg(s.pumpFrequency),
            s.flow == FlowModel::Ideal ? u"ideal chamber"_s : u"stand's stream"_s,
            s.drag == DragLaw::Standard ? u"standard drag"_s : u"stand's drag"_s};
}

QString SettingsText(const StandSettings& s) { return SettingsParts(s).join(u", "_s); }

QJsonObject SettingsJson(const StandSettings& s)
{
    const LiquidData& liquid = LiquidInfo(s.liquid);
    return {{u"liquid"_s, QString::fromUtf8(liquid.key)},
            {u"liquid_density_kg_m3"_s, liquid.density},
            {u"liquid_viscosity_pa_s"_s, FloatForJson(liquid.viscosity)},
            {u"particle_density_kg_m3"_s, s.particleDensity},
            {u"max_diameter_mm"_s, QString::number(MaxDiameterMm(s.sizeRange), 'f', 2).toDouble()},
            {u"pump_frequency_hz"_s, s.pumpFrequency},
            {u"flow_l_h"_s, FlowReadingLitresPerHour(s.pumpFrequency)},
            {u"flow"_s, QString::fromUtf8(FlowModelNames(s.flow).key)},
            {u"drag"_s, QString::fromUtf8(DragLawNames(s.drag).key)}};
}

std::optional<Variation> VariationOf(const QCommandLineParser& p)
{
    if (!p.isSet(VaryOption()))
        return std::nullopt;
    const QString text = p.value(VaryOption());
    // With no '=', `eq` is -1 and `left(-1)` returns the whole text; this case is still rejected
    // below because `eq < 0` is tested first.
    const qsizetype eq = text.indexOf(u'=');
    const QString name = text.left(eq);
    const SettingName* setting = nullptr;
    for (const SettingName& n : SettingNames)
        if (n.Name == name)
            setting = &n;
    // `split` keeps empty parts: "density=" gives one empty value and "density=10,,20" gives an
    // empty middle one. The `contains(QString())` test rejects both, since a null and an empty
    // QString compare equal.
    const QStringList values = eq < 0 ? QStringList() : text.mid(eq + 1).split(u',');
    // The chained `.arg` calls fill %1 with the text, %2 with the limit and %3 with the setting
    // list, matching their lowest-number order rather than their order in the string.
    if (eq < 0 || !setting || values.isEmpty() || values.contains(QString()) || values.size() > MaxVaryValues)
        throw BadInput{u"invalid value '%1' for --vary: expected NAME=V1,V2,… with NAME one of %3 and 1 to %2 "
                       u"values"_s.arg(text)
                           .arg(MaxVaryValues)
                           .arg(SettingList())};
    // Varying a setting and also fixing it with its own option would leave one of the two values
    // unused, so both together are refused.
    if (p.isSet(OptionOf(setting->Which)))
        throw BadInput{u"--vary %1 and --%1 exclude each other: choose one"_s.arg(name)};

    // `Values` keeps the strings as given, so index i of `Values` and of `Settings` refer to the
    // same run.
    Variation v{setting->Name, setting->CsvName, values, {}};
    for (const QString& value : values) {
        const Given g{setting->Which, value, u"--vary "_s + name};
        // Each value is built and checked in full, so one bad value fails the whole `--vary` with
        // that value named.
        v.Settings.push_back(Build(p, &g));
        // The same run twice would only draw one curve over another.
        for (std::size_t i = 0; i + 1 < v.Settings.size(); ++i)
            if (v.Settings[i] == v.Settings.back())
                throw BadInput{u"invalid value '%1' for --vary: %2 and %3 give the same %4"_s.arg(text).arg(
                    v.Values[static_cast<qsizetype>(i)], value, name)};
    }
    return v;
}

} // namespace kvarnel::sim
