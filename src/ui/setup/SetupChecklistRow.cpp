/*
 * Builds one checklist row and its small painted parts. The constructor lays everything out from
 * the row, the waiting texts and the actions it is given, and no method here alters the layout
 * afterwards, so a changed state calls for a new row. Clicks travel from each button through a
 * connection made in button() to the owner's callback, along with the row and the action.
 */
#include "ui/setup/SetupChecklistRow.h"

#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Symbols.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using State = SetupRow::State;

namespace {

QColor white(qreal opacity) {
    return QColor::fromRgbF(1, 1, 1, opacity);
}

// The step's symbol on a 40 × 40 tile.
class Tile : public QWidget {
public:
    Tile(const QString& symbol, bool done, QWidget* parent) : QWidget(parent), symbol_(symbol), done_(done) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, white(0.08));
        // 11 + 18 + 11 = 40 centres the symbol on the tile; a finished step's symbol is dimmed.
        Symbols::paint(painter, QRectF(11, 11, 18, 18), symbol_, white(done_ ? 0.5 : 0.85));
    }

private:
    QString symbol_;
    bool done_;
};

// "Optional" on a faint capsule.
class Badge : public QLabel {
public:
    explicit Badge(QWidget* parent) : QLabel(QStringLiteral("Optional"), parent) {
        setFont(Fonts::system(11, QFont::Medium));
        // The margins count towards the label's size hint, which the fixed size policy then holds,
        // so the capsule gets its room around the text.
        setContentsMargins(6, 1, 6, 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, SetupChecklistRow::secondary());
        setPalette(palette);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const qreal radius = height() / 2.0;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, white(0.08));
        // Must end before the base class paints: QLabel opens its own painter, and a widget can
        // have only one active at a time. The text then lands on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The done mark: a white check on a green disc.
class DoneMark : public QWidget {
public:
    explicit DoneMark(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Pavix::green);
        // The inset of half a pixel keeps the disc's softened edge inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        Symbols::paint(painter, QRectF(5, 5, 10, 10), QStringLiteral("checkmark"), Qt::white);
    }
};

} // namespace

QColor SetupChecklistRow::secondary() {
    return white(0.55);
}

SetupChecklistRow::SetupChecklistRow(const SetupRow& row, const QMap<QString, QString>& waiting,
                                     const SetupChecklist::Actions& actions, Perform perform,
                                     const Clock* clock, QWidget* parent)
    : QWidget(parent), row_(row), perform_(std::move(perform)) {
    const SetupChecklist::Step step = SetupChecklist::step(row.id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(new Tile(step.symbol, row.state == State::Ok, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(
        TextLabel::selectable(step.title, Fonts::system(15, QFont::DemiBold), Qt::white, this));
    if (!row.required) titleLine->addWidget(new Badge(this), 0, Qt::AlignVCenter);
    titleLine->addStretch();
    texts->addLayout(titleLine);
    subtitle_ =
        TextLabel::selectable(SetupChecklist::subtitle(row, waiting), Fonts::system(13), secondary(), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    // The stretch gives all spare width to the texts, so the wrapped subtitle takes up changes in
    // width and the buttons stay at the end.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(10);
    if (row.state == State::Checking) {
        auto* spinner = new Spinner(Spinner::Size::Small, this);
        // The clock has to outlive the spinner if one is given, as only a pointer is handed over.
        spinner->setClock(clock);
        trailing->addWidget(spinner);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The order of these two calls sets both the order on screen and the order in buttons_.
    if (actions.secondary) buttons->addWidget(button(*actions.secondary, false));
    if (actions.primary) buttons->addWidget(button(*actions.primary, true));
    trailing->addLayout(buttons);
    if (row.state == State::Ok) trailing->addWidget(new DoneMark(this));
    layout->addLayout(trailing);
}

SetupButton* SetupChecklistRow::button(const SetupChecklist::Action& action, bool primary) {
    // Once the step is done its primary button stays usable but looks secondary. While the step is
    // being checked the primary button keeps its kind but is disabled; the secondary button is
    // enabled in every state.
    const bool lights = primary && row_.state != State::Ok;
    auto* button = new SetupButton(
        action.title, lights ? SetupButton::Kind::Primary : SetupButton::Kind::Secondary, true, this);
    button->setExternal(action.external);
    if (primary) button->setEnabled(row_.state != State::Checking);
    // The action is captured by value because the caller's reference need not last until a click.
    // With the row as context, the connection ends when the row is destroyed. An empty callback
    // makes a click do nothing.
    connect(button, &QAbstractButton::clicked, this, [this, action] {
        if (perform_) perform_(row_, action);
    });
    buttons_ << button;
    return button;
}
