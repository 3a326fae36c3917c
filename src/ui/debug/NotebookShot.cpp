/*
 * Turns command-line flags into a picture of one view. run() reads the arguments into Options,
 * fixes the application's style, has chosenView() build a window around the view, and starts a
 * timer whose callback renders the window, saves it, deletes it and leaves the event loop with the
 * result. The builders share host(), which settles the window's size and ground, and the dots of
 * the tab, the notebook page and the setup content share one stopped clock. The parsers answer
 * nothing for text they cannot read, which leaves the defaults in Options standing.
 */
#include "ui/debug/NotebookShot.h"

#include "model/AgentWatch.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Clock.h"
#include "setup/SetupChecks.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/DockedPad.h"
#include "ui/notebook/NotebookHeader.h"
#include "ui/notebook/NotebookView.h"
#include "ui/notebook/TranscriptPeek.h"
#include "ui/paper/WorkingDots.h"
#include "ui/setup/SetupView.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace NotebookShot {
namespace {

// A picture larger than this on either side is cut to it, so a mistyped size cannot exhaust memory.
constexpr int largestSide = 8192;
// Far left of and above a usual desktop, so the window can be shown, and thereby laid out, without
// appearing to the user.
const QPoint offScreen{-30000, -30000};

// Two people talking a screen-sharing, camera and audio rewrite through; the first speaker's lines are
// at positions 0, 1, 3 and 6, so consecutive lines of one speaker occur.
QList<SpokenLine> sampleLines(const QDateTime& now) {
    static const std::pair<const char*, const char*> table[] = {
        {"Maya Okafor", "So the rewrite touches screen sharing, the camera and audio all at once."},
        {"Maya Okafor", "I'd like to land audio first, it has the most tests."},
        {"Jonas Berg", "Agreed. The camera path still drops frames under load."},
        {"Maya Okafor", "Then the ring buffer goes in before we merge the camera part."},
        {"Jonas Berg", "And screen sharing waits for the new capture session."},
        {"Jonas Berg", "I can have a flag ready so support can switch people back."},
        {"Maya Okafor", "Great, let's put that in the plan."},
    };
    QList<SpokenLine> lines;
    // The bound has to match the number of rows in the table. Lines are 12 seconds apart: the
    // first was spoken 100 seconds before now, the last -100 + 12 * 6 = 28 seconds before.
    for (int id = 0; id < 7; ++id)
        lines.append({id, table[id].first, table[id].second, now.addSecs(-100 + 12 * id)});
    return lines;
}

// The working dots are drawn at one fixed moment of their pulse, so the same state gives the same picture.
const Clock& pulseClock() {
    // Static, because the dots are handed its address and go on using it after this function has
    // returned.
    static const ManualClock clock(978'307'200'000 + 618); // dot 1 at its brightest, 2001 reference date
    return clock;
}

// Fusion is drawn by Qt itself, so the widgets do not take on the desktop's native style. The
// palette is read from the style just installed, so the two steps cannot change places.
void useFixedLook() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// The window becomes the view's parent, and the caller owns the window. A null view gives an empty
// window, which tabRow() fills by hand; without a ground the window keeps its default palette.
QWidget* host(QWidget* view, const QSize& size, const std::optional<QColor>& ground) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (ground) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, *ground);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // A view of fixed size is centred; any other fills the window.
    if (view)
        layout->addWidget(view, 0,
                          view->minimumSize() == view->maximumSize() ? Qt::AlignCenter : Qt::Alignment());
    // A view that needs more room than asked for gets it, as a hosting view grows its window.
    const QSize least = view ? view->minimumSize().expandedTo(view->minimumSizeHint()) : QSize();
    // Asked for 200 by 900 with a view that needs 420 by 300, the window becomes 420 by 900. The
    // cut to largestSide comes last, so it wins even over the view's own need. With no view, the
    // invalid QSize of -1 by -1 leaves the asked size as it is.
    window->setFixedSize(size.expandedTo(least).boundedTo(QSize(largestSide, largestSide)));
    return window;
}

QWidget* tabRow(int count) {
    const QSize frame(178, 136);
    auto* window = host(nullptr, frame, QColor::fromRgbF(0.35, 0.35, 0.35));
    struct State {
        bool working;
        bool alert;
    };
    const State states[] = {{false, false}, {true, false}, {true, true}};
    // Three pads and two gaps of 10: with pads of 38 by 106 the row is 134 wide, so it starts at
    // (178 - 134) / 2 = 22 and (136 - 106) / 2 = 15.
    const int rowWidth = 3 * DockedPad::padSize.width() + 2 * 10;
    const QPoint first((frame.width() - rowWidth) / 2, (frame.height() - DockedPad::padSize.height()) / 2);
    for (int i = 0; i < 3; ++i) {
        auto* pad = new DockedPad(window);
        pad->setWorking(states[i].working);
        pad->setUnseen(i == 0 ? 0 : count);
        pad->setAlert(states[i].alert);
        pad->dots()->setClock(&pulseClock());
        // No layout manages the pads, so each needs its size and place set here.
        pad->resize(pad->sizeHint());
        // Each pad itself sits in its 38 × 106 frame; the widget reaches round it for the shadow.
        pad->move(first + QPoint(i * (DockedPad::padSize.width() + 10), 0) -
                  QPoint(DockedPad::margins.left(), DockedPad::margins.top()));
    }
    return window;
}

QWidget* notebookPage(PreviewModel& model, const Options& options) {
    // The header shows the agent's current state, not the state of half a second ago.
    model.agentWatch().pollStatus();
    model.agentWatch().pollAgent();
    model.notebookLog().poll();
    auto* view = new NotebookView(model, model.notebook(), CardOptions{options.unfold, options.reasons});
    view->header()->dots()->setClock(&pulseClock());
    return host(view, options.size, std::nullopt);
}

// The setup window's content for a new model holding the sample rows of `state`.
QWidget* setupSample(const QString& state) {
    auto* checks = new SetupChecks(SetupChecks::Services{});
    checks->sample(state);
    auto* view = new SetupView(*checks);
    view->setClock(&pulseClock());
    QWidget* window = host(view, SetupView::content, QColor::fromRgbF(0.11, 0.11, 0.11));
    // The model could not get this parent earlier, as the window did not exist yet. Deleting the
    // window now frees it too, and after the view that refers to it, since children are deleted in
    // the order they were added.
    checks->setParent(window);
    return window;
}

QWidget* chosenView(PreviewModel& model, const Options& options) {
    switch (options.view) {
    case View::Setup:
        return setupSample(options.setupState);
    case View::Tab:
        return tabRow(options.tabCount);
    case View::Peek:
        return host(new TranscriptPeek(model, sampleLines(QDateTime::currentDateTime())), QSize(360, 340),
                    std::nullopt);
    case View::Notebook:
        break;
    }
    return notebookPage(model, options);
}

} // namespace

std::optional<QString> value(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    // What follows the flag is taken as it stands, even another flag: "--shot-tab --shot-peek"
    // gives "--shot-peek" as the tab's value.
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

std::optional<QString> value(const QString& flag) {
    return value(QCoreApplication::arguments(), flag);
}

std::optional<double> seconds(const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return std::max(0.0, number);
}

std::optional<QSize> size(const QString& text) {
    QList<double> numbers;
    for (const QString& part : text.split('x', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = part.toDouble(&ok);
        if (ok && std::isfinite(number)) numbers << number;
    }
    if (numbers.size() != 2) return std::nullopt;
    // Clamped before rounding, so that a huge number cannot overflow the int: "1e300x-5" gives
    // 8192 by 0.
    auto side = [](double length) { return int(std::lround(std::clamp(length, 0.0, double(largestSide)))); };
    return QSize(side(numbers.at(0)), side(numbers.at(1)));
}

std::optional<int> integer(const QString& text) {
    // toInt() skips surrounding white space by itself, so " 5" has to be refused here.
    if (text.trimmed() != text) return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

// When several views are asked for, the tab wins over the peek and the peek over the setup. A tab
// or setup flag without a value after it counts as absent, so the next test gets its turn.
Options options(const QStringList& arguments) {
    Options options;
    if (const auto tab = value(arguments, "--shot-tab")) {
        options.view = View::Tab;
        options.tabCount = integer(*tab).value_or(3);
    } else if (arguments.contains("--shot-peek")) {
        options.view = View::Peek;
    } else if (const auto state = value(arguments, "--shot-setup")) {
        options.view = View::Setup;
        options.setupState = *state;
    }
    if (const auto text = value(arguments, "--shot-size"))
        if (const auto parsed = size(*text)) options.size = *parsed;
    if (const auto text = value(arguments, "--shot-wait"))
        if (const auto parsed = seconds(*text)) options.wait = *parsed;
    options.unfold = arguments.contains("--shot-unfold");
    options.reasons = arguments.contains("--shot-reasons");
    return options;
}

// Returns before the picture is taken: the rest happens in the timer's callback, so the caller has
// to run the event loop.
void run(PreviewModel& model, const QString& path) {
    const Options chosen = options(QCoreApplication::arguments());
    useFixedLook();
    QWidget* window = chosenView(model, chosen);
    window->move(offScreen);
    window->show();
    // Bounded while still a double, as converting a value beyond int's range is undefined. 2.5
    // seconds become 2500 milliseconds.
    const int waitMs = int(std::min(chosen.wait * 1000.0, double(INT_MAX)));
    QTimer::singleShot(waitMs, qApp, [window, path] {
        const QImage image = RenderToPng::render(*window, 1);
        // A null image is never saved and counts as a failure, like a file that cannot be written.
        const bool written = !image.isNull() && image.save(path, "PNG");
        // Deleted before the loop is told to end, while the application object still exists.
        delete window;
        QCoreApplication::exit(written ? 0 : 1);
    });
}

} // namespace NotebookShot
