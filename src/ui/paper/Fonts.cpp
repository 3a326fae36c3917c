#include "ui/paper/Fonts.h"

#include <QMap>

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

QFont make(const Face& face, qreal size) {
    QFont font(face.family);
    font.setWeight(face.weight);
    font.setPixelSize(qMax(1, qRound(size)));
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
