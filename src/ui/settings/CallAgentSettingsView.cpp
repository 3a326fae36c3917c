/*
 * Builds the agent pane from sections on a SettingsForm: an instructions editor with Save, the
 * launch command and its folder, a row per skill, and a button back to setup. saved_ holds the
 * text last loaded or saved, and Save is enabled only while the editor differs from it. The launch
 * is loaded on a background queue and handed back to the main queue, where showLaunch() swaps the
 * spinner for the result. Saving starts another load, so a counter decides which result may still
 * be shown.
 */
#include "ui/settings/CallAgentSettingsView.h"

#include "core/KivHome.h"
#include "model/PreviewModel.h"
#include "model/WarmAgent.h"
#include "platform/Dispatch.h"
#include "platform/Opener.h"
#include "setup/AgentInstructions.h"
#include "ui/ContextMenus.h"
#include "ui/TextLabel.h"
#include "ui/paper/Fonts.h"
#include "ui/settings/SettingsActionRow.h"
#include "ui/settings/SettingsForm.h"
#include "ui/setup/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// How many lines of a skill's description its row shows; the tooltip still carries the whole text.
constexpr int descriptionLines = 3;

// A text of at most so many lines, the last one cut with "…" when it needs more.
class ClampedText : public QWidget {
public:
    // The font is set on the widget itself because measuring and painting both read font(), which
    // keeps the computed height and the drawn lines in step. `lines` must be at least 1: with 0
    // the test for the last line in layOut() never matches and nothing is cut.
    ClampedText(const QString& text, const QFont& font, const QColor& color, int lines, QWidget* parent)
        : QWidget(parent), text_(text), color_(color), lines_(lines) {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setToolTip(text);
    }
    bool hasHeightForWidth() const override { return true; }
    // Lays the text out for the offered width, so a narrower row grows taller until the line limit
    // is reached. Empty text takes no height.
    int heightForWidth(int width) const override { return int(layOut(width).size()) * lineHeight(); }
    // The 240 is only a starting width; since the size policy has height for width, a layout asks
    // again with the real one.
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {40, lineHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.setFont(font());
        const QStringList lines = layOut(width());
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(0, i * lineHeight(), width(), lineHeight()),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }

private:
    int lineHeight() const { return QFontMetrics(font()).lineSpacing(); }
    // Wraps the text as it would appear at `width` and returns the lines to draw. With lines_ = 3
    // and a text needing five lines, the first two are taken as wrapped; at the third, two lines
    // are already stored, which equals lines_ - 1, so everything from there on is elided into one
    // line and the loop ends. A text needing two lines runs out of valid lines first and is
    // returned uncut.
    QStringList layOut(int width) const {
        QStringList lines;
        if (text_.isEmpty() || width <= 0) return lines;
        QTextLayout layout(text_, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            if (lines.size() == lines_ - 1) {
                // The last line shown takes the rest, cut to fit.
                const QString rest = text_.mid(line.textStart()).simplified();
                lines << QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    QString text_;
    QColor color_;
    int lines_;
};

QFont nameFont() {
    QFont font = Fonts::monospaced(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Wraps a layout in a widget that can be passed to addRow(). The widget takes over the layout and
// its children, and the margins here replace any the caller set. A null parent is fine because
// addRow() gives the row its parent.
QWidget* padded(QLayout* layout, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setLayout(layout);
    layout->setContentsMargins(12, 8, 12, 8);
    return row;
}

} // namespace

CallAgentSettingsView::CallAgentSettingsView(PreviewModel& model, QList<AgentSkill> skills, QWidget* parent)
    : QWidget(parent), model_(model), saved_(AgentInstructions::load()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(SettingsPane::CallAgent, this);
    outer->addWidget(form);

    auto* instructions = new SettingsSection(QStringLiteral("Your instructions"));
    editor_ = new QPlainTextEdit;
    editor_->setFont(Fonts::system(12));
    // At least 90 high; longer instructions scroll inside it.
    editor_->setMinimumHeight(90);
    editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    editor_->setFixedHeight(96);
    editor_->setFrameShape(QFrame::NoFrame);
    // With the viewport unfilled, the section's rounded panel shows behind the text.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setBackgroundVisible(false);
    editor_->setPlaceholderText(
        QStringLiteral("For example: Our backend is in ~/Code/api. Skip cards about scheduling."));
    editor_->setPlainText(saved_);
    ContextMenus::install(editor_);
    auto* editorLayout = new QVBoxLayout;
    editorLayout->addWidget(editor_);
    instructions->addRow(padded(editorLayout, nullptr));
    auto* hintLayout = new QHBoxLayout;
    QLabel* hint = TextLabel::make(QStringLiteral("Added to the agent's system prompt, under its skills. "
                                                  "Saving restarts the agent unless you're on a call."),
                                   Fonts::system(12), SettingsLook::secondary, nullptr);
    hint->setWordWrap(true);
    hintLayout->addWidget(hint, 1);
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setEnabled(false);
    hintLayout->addWidget(save_, 0, Qt::AlignVCenter);
    instructions->addRow(padded(hintLayout, nullptr));
    form->addSection(instructions);
    // Connected after the initial text is set and save_ exists, because the handler uses both.
    // Comparing with saved_ rather than noting that something changed means that typing a word and
    // deleting it again disables Save.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { save_->setEnabled(draft() != saved_); });
    connect(save_, &QPushButton::clicked, this, &CallAgentSettingsView::save);

    auto* runs = new SettingsSection(QStringLiteral("What it runs"));
    auto* runsLayout = new QVBoxLayout;
    runsLayout->setSpacing(8);
    spinner_ = new Spinner(Spinner::Size::Small);
    runsLayout->addWidget(spinner_);
    command_ = TextLabel::selectable({}, Fonts::monospaced(11), SettingsLook::text, nullptr);
    command_->setWordWrap(true);
    runsLayout->addWidget(command_);
    auto* startsLayout = new QHBoxLayout;
    startsLayout->setContentsMargins(0, 0, 0, 0);
    startsLayout->addWidget(
        TextLabel::make(QStringLiteral("Starts in"), Fonts::system(13), SettingsLook::text, nullptr));
    startsLayout->addStretch();
    startsIn_ = TextLabel::selectable({}, Fonts::system(13), SettingsLook::secondary, nullptr);
    startsLayout->addWidget(startsIn_);
    startsInRow_ = new QWidget;
    startsInRow_->setLayout(startsLayout);
    runsLayout->addWidget(startsInRow_);
    runs->addRow(padded(runsLayout, nullptr));
    runs->setFooter(QStringLiteral(
        "One background Claude Code session (claude --bg) with Kiv's own plugin, started before any call. "
        "Its "
        "first message is the become-kiv skill: it reads your wiki, then listens to every call you're on."));
    form->addSection(runs);
    // launch_ is still empty here, so this shows the spinner and hides the command and folder. It
    // comes after the widgets have been placed in the form, since making a parentless widget
    // visible would open it as a window of its own.
    showLaunch();

    auto* given = new SettingsSection(QStringLiteral("Skills it's given"));
    for (const AgentSkill& skill : skills) {
        auto* rowLayout = new QHBoxLayout;
        rowLayout->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(TextLabel::make(skill.name, nameFont(), SettingsLook::text, nullptr));
        texts->addWidget(new ClampedText(skill.description, Fonts::system(12), SettingsLook::secondary,
                                         descriptionLines, nullptr));
        rowLayout->addLayout(texts, 1);
        rowLayout->addSpacing(8);
        auto* open = new QPushButton(QStringLiteral("Open"));
        open->setFont(Fonts::system(11));
        // Copied out because `skill` refers into the constructor's list, which is gone by the time
        // the button is clicked.
        const QString file = skill.file;
        connect(open, &QPushButton::clicked, this,
                [file] { Opener::shared().open(QUrl::fromLocalFile(file)); });
        openButtons_ << open;
        rowLayout->addWidget(open, 0, Qt::AlignTop);
        given->addRow(padded(rowLayout, nullptr));
    }
    form->addSection(given);

    auto* setup = new SettingsSection;
    setup->addRow(new SettingsActionRow(QString::fromUtf8("Set up Pavix Kiv\xe2\x80\xa6"),
                                        QStringLiteral("checklist"), [this] { model_.showSetup(); }));
    form->addSection(setup);

    // Comes last, when the widgets that the result is written into exist.
    loadLaunch();
}

QString CallAgentSettingsView::draft() const {
    return editor_->toPlainText();
}

// Asks isHidden() rather than isVisible(), so the answer is right even while the pane itself is
// not on screen.
bool CallAgentSettingsView::loadingLaunch() const {
    return !spinner_->isHidden();
}

// Stores the draft, passing a callback that stops a recorded agent by its id, then makes the draft
// the new baseline for the Save button. The launch is loaded again afterwards. launch_ is not
// cleared, so a command already shown stays until the new one arrives and the spinner does not
// return.
void CallAgentSettingsView::save() {
    const QString text = draft();
    AgentInstructions::save(text, KivHome::root(), [](const QString& id) { WarmAgent::stopRecorded(id); });
    saved_ = text;
    save_->setEnabled(false);
    loadLaunch();
}

// Each call takes the next number from loads_, and a result is used only if its number is still
// the latest. For example, the constructor starts load 1 and a save starts load 2; if 2 finishes
// first, 1 arrives later, finds loads_ at 2 and is dropped.
void CallAgentSettingsView::loadLaunch() {
    const int load = ++loads_;
    // The pane can be deleted while the load runs. The background step only carries this pointer
    // along; it is tested and followed on the main queue, where the widgets live.
    QPointer<CallAgentSettingsView> self(this);
    Dispatch::global(Dispatch::QoS::UserInitiated).async([self, load] {
        auto launch = AgentLaunch::load();
        Dispatch::main().async([self, load, launch = std::move(launch)] {
            if (!self || load != self->loads_) return;
            self->launch_ = launch;
            self->showLaunch();
        });
    });
}

// Shows either the spinner or the command with its folder, depending on whether launch_ has a
// value. The labels are filled only in the second case.
void CallAgentSettingsView::showLaunch() {
    spinner_->setVisible(!launch_);
    command_->setVisible(launch_.has_value());
    startsInRow_->setVisible(launch_.has_value());
    if (!launch_) return;
    command_->setText(launch_->display());
    startsIn_->setText(launch_->cwd);
}
