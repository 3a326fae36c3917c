#include "ui/transcript/ScriptText.h"

#include <QFontMetricsF>

namespace ScriptText {

namespace {

const char* spacingProperty = "scriptLineSpacing";

// Extra space between lines as the proportional line height rich text understands.
QString wrapped(const QString& body, const QFont& font, qreal lineSpacing) {
    if (lineSpacing <= 0) return body;
    const qreal natural = QFontMetricsF(font).lineSpacing();
    const int percent = qRound(100.0 * (natural + lineSpacing) / natural);
    return QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(percent).arg(body);
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
}

} // namespace

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, qreal lineSpacing,
              bool wrap, bool selectable) {
    auto* made = new QLabel(parent);
    made->setFont(font);
    made->setTextFormat(Qt::RichText);
    made->setWordWrap(wrap);
    made->setProperty(spacingProperty, lineSpacing);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    made->setPalette(palette);
    if (selectable) made->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(made, text);
    return made;
}

void setText(QLabel* label, const QString& text) {
    setHtml(label, escaped(text), text);
}

void setHtml(QLabel* label, const QString& html, const QString& plain) {
    label->setText(wrapped(html, label->font(), label->property(spacingProperty).toReal()));
    label->setAccessibleName(plain);
}

QString html(const StyledText& styled, const QColor& linkColor) {
    QString out;
    for (const InlineRun& run : styled.runs) {
        QString piece = escaped(run.text);
        if (run.styles.testFlag(InlineStyle::Code)) piece = "<code>" + piece + "</code>";
        if (run.styles.testFlag(InlineStyle::Strong)) piece = "<b>" + piece + "</b>";
        if (run.styles.testFlag(InlineStyle::Emphasis)) piece = "<i>" + piece + "</i>";
        if (run.styles.testFlag(InlineStyle::Strikethrough)) piece = "<s>" + piece + "</s>";
        if (!run.link.isEmpty())
            piece = QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
                        .arg(linkColor.name(), piece);
        out += piece;
    }
    return out;
}

QColor faded(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace ScriptText
