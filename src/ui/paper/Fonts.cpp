#include "ui/paper/Fonts.h"

#include <QFontMetricsF>
#include <QMap>
#include <cmath>

namespace {

struct Face {
    QString family;
    QFont::Weight weight;
};

// Every named face and the installed family that draws it (fonts-lato, fonts-roboto-unhinted,
// fonts-dejavu-core, fonts-ebgaramond). A face not listed falls back to the system font's family.
const QMap<QString, Face>& faces() {
    static const QMap<QString, Face> table{
        {"AvenirNext-Regular", {"Lato", QFont::Normal}},
        {"AvenirNext-Medium", {"Lato", QFont::Medium}},
        {"AvenirNext-DemiBold", {"Lato", QFont::DemiBold}},
        {"DINCondensed-Bold", {"Roboto Condensed", QFont::Bold}},
        {"DINAlternate-Bold", {"Roboto", QFont::Bold}},
        {"System", {"DejaVu Sans", QFont::Normal}},
        {"Monospaced", {"DejaVu Sans Mono", QFont::Normal}},
        {"Serif", {"EB Garamond", QFont::Normal}},
    };
    return table;
}

// Sizes are logical pixels (the original's points), and half sizes (14.5, 13.5) matter; Qt takes pixel
// sizes only whole, so they are given as point sizes at Qt's logical 96 dots per inch, which every
// platform of Qt 6 reports whatever the screen's scale.
constexpr qreal pointsPerPixel = 72.0 / 96.0;

QFont make(const Face& face, qreal size) {
    QFont font(face.family);
    font.setWeight(face.weight);
    font.setPointSizeF(qMax(1.0, size) * pointsPerPixel);
    // Unhinted outlines keep text the same at every scale, so renders compare across machines.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferMatch));
    return font;
}

} // namespace

QFont Fonts::named(const QString& postScriptName, qreal size) {
    return make(faces().value(postScriptName, faces().value("System")), size);
}

QString Fonts::avenirFace(QFont::Weight weight) {
    switch (weight) {
    case QFont::Medium:
        return "AvenirNext-Medium";
    case QFont::DemiBold:
    case QFont::Bold:
        return "AvenirNext-DemiBold";
    default:
        return "AvenirNext-Regular";
    }
}

QFont Fonts::dinCondensed(qreal size) {
    QFont font = named("DINCondensed-Bold", size);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QFont Fonts::dinAlternate(qreal size) {
    return named("DINAlternate-Bold", size);
}

QFont Fonts::monospaced(qreal size) {
    QFont font = named("Monospaced", size);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont Fonts::system(qreal size, QFont::Weight weight) {
    QFont font = named("System", size);
    font.setWeight(weight);
    return font;
}

QFont Fonts::serif(qreal size, QFont::Weight weight, bool italic) {
    QFont font = named("Serif", size);
    font.setStyleHint(QFont::Serif);
    // The face has no medium: anything short of semibold draws in its regular weight.
    font.setWeight(weight >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

QFont avenirFont(qreal size, QFont::Weight weight) {
    return Fonts::named(Fonts::avenirFace(weight), size);
}

qreal Fonts::pixels(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() / pointsPerPixel : qreal(font.pixelSize());
}

Fonts::Drawn Fonts::drawn(const QFont& font) {
    const qreal size = pixels(font);
    if (std::abs(size - std::round(size)) < 0.01) return {font, 1};
    // Halves are whole at twice the size.
    constexpr int factor = 2;
    QFont large = font;
    large.setPixelSize(int(std::round(size * factor)));
    if (font.letterSpacingType() == QFont::AbsoluteSpacing)
        large.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * factor);
    large.setWordSpacing(font.wordSpacing() * factor);
    return {large, 1.0 / factor};
}

qreal Fonts::codeSize(const QFont& text) {
    const qreal size = pixels(text);
    // Measured at a large size, where the outlines' proportions show without rounding.
    constexpr qreal probe = 100;
    QFont body = text;
    body.setPixelSize(int(probe));
    const qreal mono = QFontMetricsF(monospaced(probe)).xHeight();
    return mono > 0 ? size * QFontMetricsF(body).xHeight() / mono : size;
}
