/*
 * Builds the debug window as a scrolling column of two sections. Each row's button runs a lambda
 * on the view's DebugActions, so the view itself holds no simulation logic. Three row titles and
 * the log line depend on state: the constructor keeps their labels, and refreshTitles() rewrites
 * them when the actions, the log or the notebook signal a change. DebugWindow creates the frame
 * and view on the first show() and afterwards just brings them forward.
 */
#include "ui/debug/DebugWindow.h"

#include "core/AgentRecords.h"
#include "core/KivHome.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "ui/CardButton.h"
#include "ui/DesktopWindow.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/debug/DebugActions.h"
#include "ui/paper/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One row's ground: a rounded panel in the raised colour.
class RowPanel : public QWidget {
public:
    explicit RowPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        // The corners outside the rounded path are left unpainted, so the view's darker ground
        // shows through them.
        panel.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(panel, Theme::bg2);
    }
};

// Returns a box whose vertical layout already holds the heading. row() appends to that layout, so
// rows appear in the order of the calls, and a widget without a layout cannot serve as a section.
QWidget* section(QVBoxLayout* column, const QString& title, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QFont font = Fonts::system(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    layout->addWidget(TextLabel::make(title.toUpper(), font, Theme::muted, box));
    column->addWidget(box);
    return box;
}

} // namespace

DebugView::DebugView(PreviewModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), actions_(new DebugActions(model, this)) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the view's width, which lets the descriptions wrap instead of running
    // out sideways.
    setWidgetResizable(true);
    setMinimumSize(380, 400);
    // A bar that is permanently there keeps the row width constant, so wrapped lines do not reflow
    // when the content grows past the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::bg1);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* content = new QWidget(this);
    // The content covers the scroll area's own background, so it needs the same palette and its
    // own fill.
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // The lambdas below outlive this constructor. They refer to the DebugActions object itself, a
    // child of this view, and not to a local variable.
    DebugActions& act = *actions_;
    QWidget* notebook = section(column, QStringLiteral("Notebook"), content);
    // The returned label is kept because this title changes while a replay runs. Rows with a fixed
    // title ignore the result.
    replayTitle_ = row(notebook, act.replayTitle(),
                       QStringLiteral("fixtures/pr-review.jsonl through `kiv replay`, at 3×"),
                       [&act] { act.replay(0); });
    row(notebook, QStringLiteral("Show the PR review's end"), QStringLiteral("Every event at once"),
        [&act] { act.replay(100000); });
    row(notebook, QStringLiteral("Agent writes a note"),
        QStringLiteral("Title, the key fact, a link and a local action"),
        [&act] { act.write(DebugActions::note()); });
    row(notebook, QStringLiteral("Agent writes a note with something to do"),
        QStringLiteral("An action Kiv carries out when clicked"),
        [&act] { act.write(DebugActions::noteWithSomethingToDo()); });
    row(notebook, QStringLiteral("Agent flags a serious issue"),
        QStringLiteral("Red, in a revision cloud; brings the notebook forward"),
        [&act] { act.write(DebugActions::alert()); });
    row(notebook, QStringLiteral("Agent starts a topic"),
        QStringLiteral("A section heading; the first one heads the page"),
        [&act] { act.write(act.topic()); });
    researchTitle_ = row(notebook, act.researchTitle(),
                         QStringLiteral("The status line in the header and the dots on the docked tab"),
                         [&act] { act.write(act.research()); });
    row(notebook, QStringLiteral("You read the last note out"),
        QString::fromUtf8("As if its title had just been said on the call: \xf0\x9f\x91\x8d"),
        [&act] { act.readLastNoteOut(); });
    dockTitle_ = row(notebook, act.dockTitle(),
                     QStringLiteral("The window, or the tab on the right edge of the screen"),
                     [&act] { act.toggleDock(); });
    // Added after the rows, so it stands at the foot of the notebook section; selectable, so the
    // path can be copied.
    logLine_ = TextLabel::selectable(act.logLine(), Fonts::monospaced(10), Theme::muted, notebook);
    notebook->layout()->addWidget(logLine_);

    QWidget* status = section(column, QStringLiteral("Agent status"), content);
    for (const BootState::Step& step : BootState::steps()) {
        // Copied out of the step, since the lambda runs long after the loop has ended and must own
        // its text.
        const QString phase = step.phase;
        row(status, step.label, QString::fromUtf8("phase \xc2\xb7 ") + phase,
            [&act, phase] { act.stage(phase); });
    }
    struct Staged {
        const char* title;
        const char* phase;
        const char* detail;
    };
    // These rows differ from the steps above in that they also pass a detail: "Wrapping up" stages
    // wrapping_up with "Updating your wiki".
    for (const Staged& staged :
         {Staged{"Listening", "listening", ""}, Staged{"Wrapping up", "wrapping_up", "Updating your wiki"},
          Staged{"Call captured", "done", ""},
          Staged{"Error", "error", "Claude exited before joining the call."}}) {
        const QString phase = QString::fromLatin1(staged.phase);
        const QString detail = QString::fromLatin1(staged.detail);
        row(status, QString::fromLatin1(staged.title), QString::fromUtf8("phase \xc2\xb7 ") + phase,
            [&act, phase, detail] { act.stage(phase, detail); });
    }
    row(status, QStringLiteral("Idle"), QStringLiteral("no status at all"),
        [&act] { act.stage(std::nullopt); });
    row(status, QStringLiteral("Send a test private ask"),
        "Appends a record to " + KivHome::tilde(QStringLiteral("asks.ndjson")) + ", no microphone",
        [&act] { act.testAsk(); });
    // Takes up the spare height, so in a tall window the sections stay together at the top.
    column->addStretch();
    // Called once the layout is in place, as QScrollArea expects; the scroll area then owns the
    // content.
    setWidget(content);

    // These four signals cover what the changing texts depend on: a running replay, the research
    // status, the followed call and the docked state. A new text that follows other state needs
    // its own connection here.
    connect(actions_, &DebugActions::replayingChanged, this, &DebugView::refreshTitles);
    connect(&model_.notebookLog(), &NotebookLog::statusChanged, this, &DebugView::refreshTitles);
    connect(&model_.notebookLog(), &NotebookLog::callChanged, this, &DebugView::refreshTitles);
    connect(&model_.notebook(), &Notebook::dockedChanged, this, &DebugView::refreshTitles);
}

// Makes a panel with the title above its description on the left and the button on the right,
// appends it to the section and returns the title's label, so the caller can change the text
// later.
QLabel* DebugView::row(QWidget* section, const QString& title, const QString& description,
                       std::function<void()> run) {
    auto* panel = new RowPanel(section);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = TextLabel::make(title, Fonts::system(12, QFont::Medium), Theme::text, panel);
    texts->addWidget(heading);
    QLabel* line = TextLabel::make(description, Fonts::system(11), Theme::muted, panel);
    line->setWordWrap(true);
    texts->addWidget(line);
    // The stretch gives the texts all spare width, which keeps the buttons lined up at the right
    // edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    auto* button = new CardButton(QStringLiteral("Run"), panel);
    // The function is moved into the connection, which keeps it for as long as the button and this
    // view exist.
    connect(button, &QAbstractButton::clicked, this, [run = std::move(run)] { run(); });
    layout->addWidget(button);
    section->layout()->addWidget(panel);
    // Remembers the label and not the title string, so lookups see the text as it is at that time.
    rows_.append({heading, button});
    return heading;
}

// Rewrites all four texts whichever signal came, so none of them depends on which state changed.
void DebugView::refreshTitles() {
    replayTitle_->setText(actions_->replayTitle());
    researchTitle_->setText(actions_->researchTitle());
    dockTitle_->setText(actions_->dockTitle());
    logLine_->setText(actions_->logLine());
}

CardButton* DebugView::runButton(const QString& title) const {
    // Matches the exact text shown now: the docking row is found as "Dock" while the notebook is
    // undocked and as "Pop out" while it is docked. The first match wins, and an unknown title
    // gives null.
    for (const Row& row : rows_)
        if (row.title->text() == title) return row.run;
    return nullptr;
}

QStringList DebugView::titles() const {
    QStringList all;
    for (const Row& row : rows_)
        all << row.title->text();
    return all;
}

DebugWindow::DebugWindow(std::function<void(QWidget*)> decorate, QObject* parent)
    : QObject(parent), decorate_(std::move(decorate)) {}

DebugWindow::~DebugWindow() {
    // The frame has no parent to delete it. Its view and the view's actions go with it, and if the
    // frame is already gone the pointer is null and nothing happens.
    delete window_.data();
}

void DebugWindow::show(PreviewModel& model) {
    // The model matters only when the window is made; later calls bring the same view forward,
    // even if they pass another model.
    if (!window_) {
        auto* frame = new QWidget(nullptr, Qt::Window);
        desktop_ = new DesktopWindow(frame, QStringLiteral("Pavix Kiv Debug"), frameName());
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new DebugView(model, frame);
        layout->addWidget(view_);
        // The saved frame, else centred on the screen.
        desktop_->placeCentred(content);
        window_ = frame;
        // Runs once per frame, after its content is in place. The function may be empty, as it is
        // by default, and calling an empty one would throw.
        if (decorate_) decorate_(frame);
    }
    desktop_->presentActive();
}
