#include "ui/transcript/ScriptText.h"

#include "ui/DesktopWindow.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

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

// Rich text folds a run of spaces into one: every second space of a run is kept as a no-break space, so
// the run keeps its width and the line can still break there.
QString escaped(const QString& text) {
    return text.toHtmlEscaped()
        .replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"))
        .replace('\n', QStringLiteral("<br>"));
}

QPointer<QLabel>& lastPressed() {
    static QPointer<QLabel> label;
    return label;
}

// As the text reads: no-break spaces and line separators of the rich text become plain ones.
QString plain(QString text) {
    return text.replace(QChar::Nbsp, ' ')
        .replace(QChar::LineSeparator, '\n')
        .replace(QChar::ParagraphSeparator, '\n');
}

// A label selected with the mouse has no menu of its own in Qt: it gets Copy and Select All, in the light
// look of the app's other menus, and remembers that it was the one pressed last, for Copy on the page.
class Selectable : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A label being destroyed is no longer one when its last events come.
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) lastPressed() = label;
        if (event->type() != QEvent::ContextMenu) return QObject::eventFilter(watched, event);
        lastPressed() = label;
        auto* menu = new QMenu(label);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        DesktopWindow::useLightAppearance(menu);
        QAction* copy = menu->addAction(QStringLiteral("Copy"), label, [] { copySelection(); });
        copy->setShortcut(QKeySequence::Copy);
        copy->setEnabled(label->hasSelectedText());
        menu->addAction(QStringLiteral("Select All"), label,
                        [label] { label->setSelection(0, int(label->accessibleName().size())); });
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
};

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
    if (selectable) {
        made->setTextInteractionFlags(Qt::TextSelectableByMouse);
        made->installEventFilter(new Selectable(made));
    }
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

QString selection() {
    QLabel* label = lastPressed();
    return label && label->hasSelectedText() ? plain(label->selectedText()) : QString();
}

void copySelection() {
    if (const QString text = selection(); !text.isEmpty()) QGuiApplication::clipboard()->setText(text);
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
