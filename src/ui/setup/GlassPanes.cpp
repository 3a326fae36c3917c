/*
 * Turns two fixed path texts into painter paths and paints a glass pane from them. svgElements
 * walks a text through a Scanner and yields elements, svgPath replays these into a QPainterPath,
 * and body and edge do this on first use and keep the result. pane maps both shapes by the
 * caller's transform and multiplies its line widths and shadow measures by the mapped face's width
 * over designBox's, so they grow and shrink with the artwork.
 */
#include "ui/setup/GlassPanes.h"

#include "ui/setup/SoftLayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace GlassPanes {

namespace {

// The letter C appears once before several groups of six numbers, so the text depends on
// svgElements keeping a command in force until the next letter.
const char bodyText[] =
    "M239,297.157999 L239,534.136119 C239,565.421922 241.631892,576.791428 246.872296,588.647029 "
    "C252.112701,600.50263 259.961619,610.290382 270.395672,617.981132 C280.829726,625.671883 "
    "291.355963,630.710817 321.894615,637.507301 L505.029164,678.26454 C535.7576,685.103262 "
    "566.211799,665.736822 573.050521,635.008385 C573.955291,630.942979 574.411765,626.790654 "
    "574.411765,622.625784 L574.411765,208.668334 C574.411765,177.188103 548.891995,151.668334 "
    "517.411765,151.668334 C513.246895,151.668334 509.09457,152.124807 505.029164,153.029578 "
    "L321.894615,193.786816 C291.355963,200.583301 280.829726,205.622235 270.395672,213.312985 "
    "C259.961619,221.003736 252.112701,230.791488 246.872296,242.647089 C241.631892,254.502689 "
    "239,265.872195 239,297.157999 Z";

// The inner side repeats the face's right-hand coordinates, from 573.050521,635.008385 up to
// 517.411765,151.668334, so crescent and face meet along a shared line. A change to that stretch
// of one text has to be made in the other too.
const char edgeText[] =
    "M544.411765,146.317522 C588.594545,146.317522 624.411765,182.134742 624.411765,226.317522 "
    "L624.411765,604.976596 C624.411765,610.813584 623.77295,616.633042 622.506729,622.331034 "
    "C612.922137,665.461692 570.187984,692.656152 527.057326,683.07156 L508.119573,678.864828 "
    "C537.774108,683.791242 566.441194,664.706083 573.050521,635.008385 C573.955291,630.942979 "
    "574.411765,626.790654 574.411765,622.625784 L574.411765,208.668334 C574.411765,177.188103 "
    "548.891995,151.668334 517.411765,151.668334 C514.289127,151.668334 511.17354,151.924933 "
    "508.096352,152.434686 L527.057326,148.222558 C532.755319,146.956337 538.574776,146.317522 "
    "544.411765,146.317522 Z";

bool isSeparator(QChar c) {
    return c == ' ' || c == ',' || c == '\n';
}

// A cursor over the text, which it views without owning, so the string must outlive it. next,
// putBack and skipOne check no bounds: svgElements calls next only after atEnd has said no, and
// the other two only where a character is known to be.
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text) {}

    void skipSeparators() {
        while (at_ < text_.size() && isSeparator(text_[at_]))
            ++at_;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    QChar next() { return text_[at_++]; }
    void putBack() { --at_; }
    void skipOne() { ++at_; }
    qsizetype position() const { return at_; }

    // A decimal number (optional sign, digits, optional fraction, optional exponent) after separators;
    // on failure nothing is consumed.
    std::optional<double> number() {
        // Taken before the separators are skipped, so a failed read gives those back too and
        // position() shows that nothing moved.
        const qsizetype start = at_;
        skipSeparators();
        qsizetype i = at_;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        const qsizetype digitsFrom = i;
        while (i < text_.size() && text_[i].isDigit())
            ++i;
        // Digits on either side of the point are enough: ".5" passes, while "." or a lone sign
        // fails.
        bool digits = i > digitsFrom;
        if (i < text_.size() && text_[i] == '.') {
            const qsizetype fractionFrom = ++i;
            while (i < text_.size() && text_[i].isDigit())
                ++i;
            digits = digits || i > fractionFrom;
        }
        if (!digits) {
            at_ = start;
            return std::nullopt;
        }
        // The exponent is taken only when digits follow it. In "2e" the number is 2 and the e
        // stays unread, to be met next as a letter.
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            qsizetype e = i + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
            const qsizetype exponentFrom = e;
            while (e < text_.size() && text_[e].isDigit())
                ++e;
            if (e > exponentFrom) i = e;
        }
        bool ok = false;
        // The scan only finds where the number ends; the conversion can still refuse it, for
        // instance when it overflows, and then the cursor goes back as well.
        const double value = text_.mid(at_, i - at_).toDouble(&ok);
        if (!ok) {
            at_ = start;
            return std::nullopt;
        }
        at_ = i;
        return value;
    }

private:
    QStringView text_;
    qsizetype at_ = 0;
};

// The numbers of one group, all or none.
std::optional<QList<double>> group(Scanner& scanner, int count) {
    QList<double> numbers;
    for (int i = 0; i < count; ++i) {
        const auto n = scanner.number();
        // Leaves the scanner behind the last number that could be read, not at the start of the
        // group.
        if (!n) return std::nullopt;
        numbers << *n;
    }
    return numbers;
}

// Zero stands for a command that takes no numbers here, Z included, and makes svgElements step
// over what follows one character at a time.
int groupSize(QChar command) {
    if (command == 'M' || command == 'L') return 2;
    if (command == 'C') return 6;
    return 0;
}

} // namespace

QList<Element> svgElements(const QString& text) {
    QList<Element> elements;
    Scanner scanner(text);
    // Numbers ahead of the first letter count as moves. The command outlives its group, so C with
    // 18 numbers gives three curves, and further pairs after M give further moves.
    QChar command = 'M';
    for (;;) {
        scanner.skipSeparators();
        if (scanner.atEnd()) break;
        const QChar c = scanner.next();
        if (c.isLetter()) {
            command = c;
            // Z is recorded as soon as it is read, because no group of numbers will follow to
            // trigger it.
            if (c == 'Z') elements.append({Element::Kind::Close, {}});
            continue;
        }
        scanner.putBack();
        const int size = groupSize(command);
        if (size == 0) {
            scanner.skipOne();
            continue;
        }
        const qsizetype before = scanner.position();
        // With "L 1 2 3 Z" the first group gives a line to (1, 2); the second reads 3, fails at Z
        // and adds nothing. The position has moved past the 3, so the loop simply goes on and
        // meets Z as a letter.
        const auto numbers = group(scanner, size);
        if (!numbers) {
            // An incomplete group adds nothing, and the numbers it read stay read; a character that
            // starts no number is passed over, so parsing always ends.
            if (scanner.position() == before) scanner.skipOne();
            continue;
        }
        const auto& n = *numbers;
        if (command == 'M')
            elements.append({Element::Kind::Move, {QPointF(n[0], n[1])}});
        else if (command == 'L')
            elements.append({Element::Kind::Line, {QPointF(n[0], n[1])}});
        else
            elements.append(
                {Element::Kind::Curve, {QPointF(n[0], n[1]), QPointF(n[2], n[3]), QPointF(n[4], n[5])}});
    }
    return elements;
}

// Indexes the points without checking, relying on svgElements to give one point to a move or line
// and three to a curve.
QPainterPath svgPath(const QString& text) {
    QPainterPath path;
    for (const Element& element : svgElements(text)) {
        switch (element.kind) {
        case Element::Kind::Move:
            path.moveTo(element.points[0]);
            break;
        case Element::Kind::Line:
            path.lineTo(element.points[0]);
            break;
        case Element::Kind::Curve:
            path.cubicTo(element.points[0], element.points[1], element.points[2]);
            break;
        case Element::Kind::Close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

const QPainterPath& body() {
    // A function-local static is built on the first call only, so later calls cost no parsing and
    // the returned reference stays valid between them.
    static const QPainterPath path = svgPath(QString::fromLatin1(bodyText));
    return path;
}

const QPainterPath& edge() {
    static const QPainterPath path = svgPath(QString::fromLatin1(edgeText));
    return path;
}

qreal unit(const QTransform& transform) {
    // Under a plain scale of 0.1 the face is about 33.5 wide, and 33.5 / 335 gives 0.1. A
    // transform that collapses the face still yields 1 / 335 rather than zero.
    return std::max<qreal>(1, transform.map(body()).boundingRect().width()) / designBox.width();
}

namespace {

QLinearGradient across(const QRectF& box, const QList<QColor>& colors) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (int i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors[i]);
    return gradient;
}

QColor faded(QColor color, qreal opacity) {
    // Multiplies the alpha the colour already has; the clamp keeps a factor above 1 within the
    // range setAlphaF accepts.
    color.setAlphaF(std::clamp<qreal>(color.alphaF() * opacity, 0, 1));
    return color;
}

} // namespace

void pane(QPainter& painter, const QTransform& transform, const std::optional<QColor>& tint, qreal weight,
          const std::optional<QColor>& rim, qreal shadow) {
    const QPainterPath face = transform.map(body());
    const QPainterPath side = transform.map(edge());
    // The same measure as unit(), taken from the face already mapped above instead of mapping it
    // again.
    const qreal u = std::max<qreal>(1, face.boundingRect().width()) / designBox.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow > 0) {
        const QRectF bounds = face.boundingRect().united(side.boundingRect());
        // Only the silhouette's shadow shows: the shapes are drawn into the layer alone, which is laid on
        // at the shadow's opacity.
        painter.save();
        // Multiplies the opacity the caller has set rather than replacing it, and caps the
        // shadow's own share at 1.
        painter.setOpacity(painter.opacity() * std::min<qreal>(shadow, 1));
        // 26 and 18 are lengths in the design's units; at u = 0.1 they become 2.6 and 1.8.
        SoftLayer::paint(painter, bounds, 26 * u, QPointF(0, 18 * u),
                         [&](QPainter& layer) { layer.fillPath(side.united(face), Qt::black); });
        painter.restore();
    }
    const QRectF box = face.boundingRect();
    const QColor edgeGlass = tint ? *tint : QColor(189, 182, 245);
    const QColor deepGlass = tint ? *tint : QColor(217, 213, 255);
    // The crescent goes down before the face, so the face's edge lies over it where they meet.
    painter.fillPath(side, faded(edgeGlass, 0.8 * weight));
    painter.fillPath(face, across(box, {faded(Qt::white, 0.98 * weight), faded(Qt::white, 0.74 * weight),
                                        faded(deepGlass, 0.8 * weight)}));
    if (rim) {
        // Does not depend on weight, so a faint pane keeps a full rim. It is 8 units wide and the
        // outline painted later on the same path is 5, which leaves 1.5 units of bare rim on each
        // side.
        QPen pen(faded(*rim, 0.9), 8 * u, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.strokePath(face, pen);
    }
    QPen outline(QBrush(across(box, {faded(Qt::white, 0.9 * weight), faded(Qt::white, 0.1 * weight)})), 5 * u,
                 Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.strokePath(face, outline);
    painter.restore();
}

} // namespace GlassPanes
