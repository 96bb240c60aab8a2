/*
 * Maps a font name to an installed family and measures faces at kReferencePixelSize, dividing each
 * measure by that size so results come out per em. StandInFamily picks the family, and
 * ReferenceFont builds a QFont from it plus the style flags. FaceMetrics and TextAdvanceEm both
 * measure that QFont. FaceMetrics keeps its results in a process-wide map keyed by family, bold
 * and italic.
 */
#include "platform/gui/Fonts.h"

#include "platform/core/SysUtils.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <map>
#include <tuple>

namespace platform {

namespace {

// One table entry: a name as compared after lowercasing, and the family drawn in its place.
struct TStandIn {
    const char* Name; // lower case
    const char* Family;
};

// Metric-compatible families for the names the program's fonts carry.
constexpr TStandIn kStandIns[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"verdana", "DejaVu Sans"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
};

// Lowercases ASCII letters only. Other bytes, including UTF-8 sequences, stay as they are, which
// is enough because every name in the table is plain ASCII.
std::string Lower(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

} // namespace

QString StandInFamily(const std::string& name, TFontPitch pitch) {
    // Qt's font database aborts the process without one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw EInvalidOperation("Fonts need a running QGuiApplication");
    std::string key = Lower(name);
    for (const TStandIn& s : kStandIns)
        if (key == s.Name)
            return QString::fromLatin1(s.Family);
    QString family = QString::fromStdString(name);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        return family;
    return pitch == TFontPitch::fpFixed ? QStringLiteral("Liberation Mono")
                                        : QStringLiteral("Liberation Sans");
}

QFont ReferenceFont(const TFont& font) {
    QFont f(StandInFamily(font.GetName(), font.GetPitch()));
    f.setPixelSize(kReferencePixelSize);
    TFontStyles style = font.GetStyle();
    f.setBold(style.Contains(TFontStyle::fsBold));
    f.setItalic(style.Contains(TFontStyle::fsItalic));
    f.setUnderline(style.Contains(TFontStyle::fsUnderline));
    f.setStrikeOut(style.Contains(TFontStyle::fsStrikeOut));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
    return f;
}

TFaceMetrics FaceMetrics(const TFont& font) {
    using Key = std::tuple<QString, bool, bool>;
    // Lives for the whole process. The key leaves out underline, strike-out and size, so fonts
    // differing only in these share one entry.
    static std::map<Key, TFaceMetrics> cache;
    TFontStyles style = font.GetStyle();
    Key key{StandInFamily(font.GetName(), font.GetPitch()), style.Contains(TFontStyle::fsBold),
            style.Contains(TFontStyle::fsItalic)};
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    QFontMetricsF m(ReferenceFont(font));
    // Dividing by the reference size gives metrics per em: an ascent of 230 pixels at 256 becomes
    // about 0.898.
    const double em = kReferencePixelSize;
    TFaceMetrics result;
    result.Ascent = m.ascent() / em;
    result.Descent = m.descent() / em;
    // A negative leading from the metrics is counted as none.
    result.ExternalLeading = std::max(0.0, m.leading()) / em;
    result.AveCharWidth = m.averageCharWidth() / em;
    result.MaxCharWidth = m.maxWidth() / em;
    cache.emplace(key, result);
    return result;
}

double TextAdvanceEm(const TFont& font, const QString& text) {
    // Empty text returns 0 without building a font.
    if (text.isEmpty())
        return 0;
    QFontMetricsF m(ReferenceFont(font));
    return m.horizontalAdvance(text) / kReferencePixelSize;
}

} // namespace platform
