/*
 * Builds the setup window's fixed widgets once in the constructor, then refills only the card as
 * the checks change. Signals from SetupChecks lead to rebuild(), which reads the rows afresh and
 * swaps between the waiting spinner and the card. A click goes the other way: a row's callback
 * hands its action to perform(), which calls the checks, the clipboard, the folder chooser or
 * open(). The view keeps no copy of the rows, so the checks stay the one source of what is shown.
 * The delay and the folder chooser are replaceable functions.
 */
#include "ui/setup/SetupView.h"

#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/Opener.h"
#include "setup/SetupChecks.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/paper/Fonts.h"
#include "ui/setup/PavixApp.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/SetupChecklistRow.h"
#include "ui/setup/SetupWisp.h"
#include "ui/setup/Spinner.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QColor white(qreal opacity) {
    return QColor::fromRgbF(1, 1, 1, opacity);
}

// The card behind the rows: a faint rounded panel with a fine border.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(panel, white(0.03));
        // The border lies inside the shape.
        QPainterPath border;
        // A pen of width 1 reaches 0.5 to each side of its path, so the path is pulled in by 0.5
        // to keep the stroke within the widget. The radius shrinks by the same 0.5, from 14 to
        // 13.5, so the corners stay concentric with the panel.
        border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
        painter.strokePath(border, QPen(white(0.12), 1));
    }
};

// A 1-pt rule between rows, inset 70 at the leading edge and 16 at the trailing one.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In the 600-wide view with margins of 24 the card is 552 wide, which leaves a rule of 552
        // - 86 = 466. Below a width of 86 the maximum gives an empty rule instead of a negative
        // width.
        painter.fillRect(QRect(70, 0, std::max(0, width() - 70 - 16), 1), white(0.1));
    }
};

} // namespace

SetupView::SetupView(SetupChecks& checks, std::function<void()> close, QWidget* parent)
    : QWidget(parent), checks_(checks), close_(std::move(close)),
      schedule_([](double seconds, std::function<void()> block) {
          Dispatch::main().asyncAfter(seconds, std::move(block));
      }),
      chooseFolder_(&SetupView::askForFolder) {
    setFixedSize(content);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 16);
    column->setSpacing(0);

    wisp_ = new SetupWisp(this);
    column->addWidget(wisp_, 0, Qt::AlignHCenter);
    auto* title = TextLabel::make(QString::fromLatin1(PavixApp::setupTitle), Fonts::system(28, QFont::Bold),
                                  Qt::white, this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    caption_ = TextLabel::make({}, Fonts::system(11), Pavix::orange, this);
    caption_->setWordWrap(true);
    caption_->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption_);
    // A hidden label takes no height in the layout, so without a simulation only the fixed
    // spacings remain between title and card.
    if (const auto text = SetupChecklist::simulationCaption(checks_.simulation()))
        caption_->setText(*text);
    else
        caption_->hide();
    column->addSpacing(22);

    checking_ = new QWidget(this);
    auto* waiting = new QVBoxLayout(checking_);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(0);
    waiting->addStretch();
    firstCheckSpinner_ = new Spinner(Spinner::Size::Large, checking_);
    waiting->addWidget(firstCheckSpinner_, 0, Qt::AlignHCenter);
    waiting->addSpacing(12);
    waiting->addWidget(TextLabel::make(QString::fromUtf8("Checking this computer\xe2\x80\xa6"),
                                       Fonts::system(13, QFont::DemiBold), Qt::white, checking_),
                       0, Qt::AlignHCenter);
    waiting->addStretch();
    // Shares the spare height with the stretch further down while it is visible. Once it is hidden
    // that stretch takes all of it, which keeps the card up under the title and the footer at the
    // bottom.
    column->addWidget(checking_, 1);

    card_ = new Card(this);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(0);
    column->addWidget(card_);
    column->addSpacing(12);
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    done_ = new SetupButton(QStringLiteral("Done"), SetupButton::Kind::Secondary, false, this);
    connect(done_, &QAbstractButton::clicked, this, [this] {
        if (close_) close_();
    });
    footer->addWidget(done_);
    column->addLayout(footer);

    // A change of rows may make the authorisation due, so it is looked at here; a change of
    // waiting only redraws.
    connect(&checks_, &SetupChecks::rowsChanged, this, [this] {
        rebuild();
        askPavixIfDue();
    });
    connect(&checks_, &SetupChecks::waitingChanged, this, &SetupView::rebuild);
    // Fills the view from the present rows, since no signal need arrive before it is first shown.
    // Every widget rebuild() touches has to exist by now.
    rebuild();
}

// Throws away all rows and dividers and makes them again from the current checks, so no row has to
// be updated in place. It is cheap to call at any time after construction and leaves the card
// empty during the first check.
void SetupView::rebuild() {
    const SetupRows& rows = checks_.rows();
    const bool first = SetupChecklist::firstCheck(rows);
    checking_->setVisible(first);
    card_->setVisible(!first);
    done_->setKind(SetupChecklist::ready(rows) ? SetupButton::Kind::Primary : SetupButton::Kind::Secondary);
    // The old rows go once the event that changed them is over: a button may be what was clicked.
    while (QLayoutItem* item = cardLayout_->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so the two are freed separately.
        // The widget is hidden at once because it remains a child of the card until deleteLater()
        // takes effect, and would otherwise be painted among the new rows.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (first) return;
    const SetupRows listed = SetupChecklist::stepRows(rows);
    QPointer<SetupView> self(this);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // Dividers go between rows only: three rows give two dividers, five widgets in the layout.
        if (i > 0) cardLayout_->addWidget(new Divider(card_));
        auto* row = new SetupChecklistRow(
            listed[i], checks_.waiting(), SetupChecklist::actions(listed[i], checks_.simulation()),
            [self](const SetupRow& row, const SetupChecklist::Action& action) {
                if (self) self->perform(row, action);
            },
            clock_, card_);
        cardLayout_->addWidget(row);
    }
}

// The orb and the first spinner take the new clock directly. The rows receive theirs only when
// constructed, so they are rebuilt.
void SetupView::setClock(const Clock* clock) {
    clock_ = clock;
    wisp_->setClock(clock);
    firstCheckSpinner_->setClock(clock);
    rebuild();
}

// Walks the layout rather than the card's children, since replaced rows may still be children
// awaiting deletion. The cast gives null for dividers, which are skipped.
QList<SetupChecklistRow*> SetupView::rows() const {
    QList<SetupChecklistRow*> shown;
    for (int i = 0; i < cardLayout_->count(); ++i)
        if (auto* row = dynamic_cast<SetupChecklistRow*>(cardLayout_->itemAt(i)->widget())) shown << row;
    return shown;
}

// Asks for the widget's own hidden flag, as isVisible() would also be false whenever the window
// itself is not on screen.
bool SetupView::showsChecking() const {
    return !checking_->isHidden();
}

// Runs on each change of rows until the one request is made. A hidden view or a row that is not
// yet due leaves the flag unset, so a later change can still trigger it.
void SetupView::askPavixIfDue() {
    if (askedPavix_ || !isVisible()) return;
    const auto row = SetupChecklist::authDue(checks_.rows());
    if (!row) return;
    // Set before the delay starts, so further row changes within the 0.8 s do not schedule a
    // second request.
    askedPavix_ = true;
    // Nothing is looked at again when the delay ends: the row as it was now is the one fixed.
    QPointer<SetupChecks> checks(&checks_);
    // The block holds the checks and a copy of the row, not the view, so it still runs if the view
    // is gone by then and does nothing if the checks are.
    schedule_(0.8, [checks, row = *row] {
        if (checks) checks->fix(row, false);
    });
}

void SetupView::perform(const SetupRow& row, const SetupChecklist::Action& action) {
    using Kind = SetupChecklist::Action::Kind;
    switch (action.kind) {
    case Kind::Fix:
        checks_.fix(row, action.alt);
        break;
    case Kind::Open:
        open(action.value);
        break;
    case Kind::Copy:
        Clipboard::shared().setText(action.value);
        break;
    case Kind::ChooseFolder:
        // A cancelled dialog, or an empty chooser function, yields nothing and leaves the project
        // as it was.
        if (const auto folder = chooseFolder_ ? chooseFolder_(this) : std::nullopt)
            checks_.setProject(*folder);
        break;
    case Kind::Tick:
        checks_.simulateDone({row.id});
        break;
    }
}

// Deep links are taken first because they would also pass the URL test below and go to the
// desktop.
void SetupView::open(const QString& link) {
    if (link.startsWith(QLatin1String("pavix://"))) {
        PavixApp::open(link);
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    // A text such as "docs/setup" is a valid relative URL, so validity alone is not enough; the
    // missing scheme is what drops it.
    if (url.isValid() && !url.scheme().isEmpty()) Opener::shared().open(url);
}

// Blocks in the dialog's own event loop until it is closed. Cancelling, an empty selection and an
// empty path all come back as nothing, so a caller never receives an empty folder.
std::optional<QString> SetupView::askForFolder(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, so the message can stand above the folders on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(QDir::homePath());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use This Folder"));
    dialog.setWindowTitle(QStringLiteral("Choose the agent's folder"));
    // If the dialog's layout is not a grid, the message is left out and the dialog works without
    // it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(
            QStringLiteral(
                "The folder the call agent starts in: the one all your company's projects live in."),
            &dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first();
}

void SetupView::paintBackground(QPainter& painter, const QRectF& area) {
    // The popover material of a dark desktop: a cool, slightly violet grey, then 45 % black.
    painter.fillRect(area, QColor(58, 55, 68, 200));
    // The first fill has alpha 200 of 255, about 0.78, and this one keeps 0.55 of what lies below.
    // Together they let 0.22 × 0.55, about 12 %, of the ground behind show through.
    painter.fillRect(area, QColor::fromRgbF(0, 0, 0, 0.45));
}

void SetupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter, rect());
}

// Only presses that no child widget accepted arrive here, so buttons keep their clicks. The native
// handle is null until the window has been created, and a view that is itself the top-level window
// is not moved.
void SetupView::mousePressEvent(QMouseEvent* event) {
    // The window moves by dragging its background.
    if (event->button() == Qt::LeftButton)
        if (QWindow* handle = window()->windowHandle(); handle && window() != this) handle->startSystemMove();
    QWidget::mousePressEvent(event);
}
