// The "Call Transcript" window on a real X11 desktop: Xvfb with openbox and a panel holding the top of
// the screen. Each outer test runs its inner half in a child process on the xcb platform, which opens
// the real window and reads what the desktop shows of it (xwininfo, xprop, xdotool, pictures of the
// whole screen in build/renders/desktop).
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/PadRecords.h"
#include "platform/Defaults.h"
#include "support/DesktopSuite.h"
#include "support/TranscriptFixture.h"
#include "ui/DesktopWindow.h"
#include "ui/Windows.h"
#include "ui/notebook/NotebookWindow.h"
#include "ui/transcript/ScriptTurn.h"
#include "ui/transcript/TranscriptView.h"
#include "ui/transcript/TranscriptWindow.h"
#include "voice/CallTranscript.h"
#include "voice/SpeakerFace.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

// MARK: outer half

class TranscriptX11 : public DesktopSuite {};

TEST_F(TranscriptX11, FirstOpensCentredThenWhereItWasLeft) {
    // First launch: nothing saved, the window opens centred; the user moves and resizes it.
    const XServer::Inner first = inner(
        "Launch", {{"KIV_X11_EXPECT", "centred"}, {"KIV_X11_MOVE", "90,70"}, {"KIV_X11_SIZE", "560,600"}});
    const std::optional<QRect> moved = shownFrame(first);
    ASSERT_TRUE(moved) << first.output.toStdString();
    // The next two launches show it exactly there and save it unchanged.
    for (int launch : {2, 3}) {
        const XServer::Inner again = inner("Launch", {{"KIV_X11_EXPECT", DesktopText::of(*moved)}});
        EXPECT_EQ(shownFrame(again), moved) << "launch " << launch;
    }
}

TEST_F(TranscriptX11, ASavedFrameOffTheScreenComesBackOnIt) {
    // The title bar above the screen's top and the frame past its right edge, then one below the
    // bottom and left of the screen.
    inner("Launch", {{"KIV_X11_SAVED", "1000,-80,700,600"}, {"KIV_X11_EXPECT", "kept"}});
    inner("Launch", {{"KIV_X11_SAVED", "-300,700,640,740"}, {"KIV_X11_EXPECT", "kept"}});
}

TEST_F(TranscriptX11, TheMinimumSizeHolds) {
    inner("MinimumSize");
}

TEST_F(TranscriptX11, ItTakesTheFocusAndTheNotebookStillDoesNot) {
    inner("Focus");
}

TEST_F(TranscriptX11, ThePageOnTheDesktopAndItsLightMenu) {
    inner("Picture");
}

// MARK: inner half

class TranscriptX11Inner : public DesktopInner {
protected:
    void SetUp() override {
        DesktopInner::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        model = std::make_unique<PreviewModel>(false);
        CallTranscript::Setup setup;
        setup.refreshMs = 60'000'000;
        setup.run = [](const QStringList& arguments, std::function<void(QByteArray)> answer) {
            answer(arguments.isEmpty() ? TranscriptFixture::designReview()
                                       : QByteArray(R"({"title":"Review: capture pipeline rewrite"})"));
            return std::optional<QString>();
        };
        transcript = std::make_unique<CallTranscript>(setup);
    }
    void TearDown() override {
        windows.reset();
        window.reset();
        transcript.reset();
        model.reset();
        SpeakerFace::setFolder(QString());
        DesktopInner::TearDown();
    }

    TranscriptWindow& open() {
        window = std::make_unique<TranscriptWindow>(*model, *transcript);
        window->show(false);
        return *window;
    }
    QMargins decoration() const { return window->windowHandle()->frameMargins(); }
    bool focusedOn(QWidget* shown) {
        return processEventsUntil([&] { return x->focus() == nativeId(shown) && shown->isActiveWindow(); },
                                  3000);
    }

    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<CallTranscript> transcript;
    std::unique_ptr<TranscriptWindow> window;
    std::unique_ptr<Windows> windows;
};

TEST_F(TranscriptX11Inner, Launch) {
    const std::optional<QRect> saved = DesktopText::frame(qEnvironmentVariable("KIV_X11_SAVED"));
    if (saved) Defaults::standard().setFrame(TranscriptWindow::frameName(), *saved);
    open();
    const qulonglong id = nativeId(window.get());
    std::optional<QRect> frame = settledFrame(window.get());
    ASSERT_TRUE(frame);

    const QString expect = qEnvironmentVariable("KIV_X11_EXPECT");
    if (expect == "centred") {
        EXPECT_EQ(window->size(), TranscriptWindow::content);
        EXPECT_EQ(frame->size(), TranscriptWindow::content.grownBy(decoration()));
        EXPECT_LE(std::abs(frame->center().x() - available().center().x()), 1)
            << DesktopText::of(*frame).toStdString();
        EXPECT_LE(std::abs(frame->center().y() - available().center().y()), 1)
            << DesktopText::of(*frame).toStdString();
    } else if (expect == "kept") {
        ASSERT_TRUE(saved);
        EXPECT_EQ(*frame, DesktopWindow::keptOnScreen(*saved, {available()},
                                                      window->minimumSize().grownBy(decoration())));
    } else {
        EXPECT_EQ(frame, DesktopText::frame(expect));
    }
    EXPECT_TRUE(available().contains(*frame))
        << DesktopText::of(*frame).toStdString() << " in " << DesktopText::of(available()).toStdString();
    EXPECT_EQ(window->desktop().frame(), *frame) << "Qt sees the frame the desktop shows";
    EXPECT_TRUE(x->property(id, "_NET_FRAME_EXTENTS").contains("=")) << "the window manager decorates it";
    shoot(saved ? "transcript-kept-on-screen" : "transcript-launch");

    if (const QStringList to = qEnvironmentVariable("KIV_X11_MOVE").split(','); to.size() == 2) {
        // The user drags the frame to a new place in the available area (xdotool moves a window by its
        // frame's corner) and resizes it.
        const QPoint corner = available().topLeft() + QPoint(to[0].toInt(), to[1].toInt());
        ASSERT_TRUE(x->xdotool({"windowmove", "--sync", QString::number(id), QString::number(corner.x()),
                                QString::number(corner.y())}));
        const QStringList size = qEnvironmentVariable("KIV_X11_SIZE").split(',');
        if (size.size() == 2) {
            ASSERT_TRUE(x->xdotool({"windowsize", "--sync", QString::number(id), size[0], size[1]}));
        }
        frame = settledFrame(window.get());
        ASSERT_TRUE(frame);
        EXPECT_EQ(window->desktop().frame(), *frame);
    }
    // Closed with the window manager's close button (openbox closes the focused window on Alt+F4).
    ASSERT_TRUE(focusedOn(window.get()));
    ASSERT_TRUE(x->xdotool({"key", "alt+F4"}));
    ASSERT_TRUE(processEventsUntil([&] { return !window->isVisible(); }, 3000));
    EXPECT_FALSE(transcript->refreshing()) << "closing stops the refresh";
    EXPECT_EQ(Defaults::standard().frame(TranscriptWindow::frameName()), frame)
        << "the frame is saved as shown";
    std::printf("FRAME %s\n", qPrintable(DesktopText::of(*frame)));
}

TEST_F(TranscriptX11Inner, MinimumSize) {
    // A frame saved smaller than the window may be, e.g. by an older build.
    Defaults::standard().setFrame(TranscriptWindow::frameName(), QRect(300, 200, 240, 180));
    open();
    const qulonglong id = nativeId(window.get());
    ASSERT_TRUE(settledFrame(window.get()));
    const QString hints = x->property(id, "WM_NORMAL_HINTS");
    EXPECT_TRUE(hints.contains("minimum size: 420 by 420")) << hints.toStdString();
    EXPECT_EQ(window->size(), TranscriptWindow::minimumContent);
    EXPECT_EQ(x->frameOf(id)->topLeft(), QPoint(300, 200));

    // The user drags it smaller still; the window manager keeps the minimum.
    ASSERT_TRUE(x->xdotool({"windowsize", QString::number(id), "200", "150"}));
    processEventsFor(500);
    const std::optional<QRect> frame = settledFrame(window.get());
    ASSERT_TRUE(frame);
    EXPECT_EQ(window->size(), TranscriptWindow::minimumContent);
    EXPECT_EQ(frame->size(), TranscriptWindow::minimumContent.grownBy(decoration()));
}

TEST_F(TranscriptX11Inner, Focus) {
    const qulonglong other = otherWindow("Focus holder", "420x260+80+200");
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(x->xdotool({"windowactivate", "--sync", QString::number(other)}));
    ASSERT_TRUE(processEventsUntil([&] { return x->focus() == other; }, 3000));

    // The notebook comes forward without taking the focus, as before.
    Defaults::standard().set("notebookDocked", false);
    windows = std::make_unique<Windows>(*model, nullptr);
    Notebook& notebook = model->notebook();
    notebook.showWindow(false);
    NotebookWindow* pad = windows->notebookWindow();
    ASSERT_TRUE(settledFrame(pad));
    processEventsFor(300);
    EXPECT_EQ(x->focus(), other) << "the notebook leaves the focus where it was";

    // The notebook menu's "Transcript": the window comes forward and takes the focus.
    model->showTranscript(false);
    TranscriptWindow* shown = windows->transcriptWindow();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(settledFrame(shown));
    EXPECT_TRUE(focusedOn(shown)) << "focus on " << x->focus();
    EXPECT_TRUE(model->transcript().refreshing());
    // An alert brings the notebook forward and leaves the focus with the transcript.
    PadNote alert;
    alert.id = "alert-1";
    alert.title = "The deadline moved";
    alert.alert = true;
    notebook.arrived(&alert);
    processEventsFor(500);
    EXPECT_EQ(x->focus(), nativeId(shown)) << "an alert takes no focus";
    EXPECT_FALSE(pad->isActiveWindow());

    // Minimised by the user, then asked for again: it comes back with the focus.
    ASSERT_TRUE(x->xdotool({"windowminimize", "--sync", QString::number(nativeId(shown))}));
    ASSERT_TRUE(
        processEventsUntil([&] { return shown->isMinimized() && !x->viewable(nativeId(shown)); }, 3000));
    EXPECT_TRUE(model->transcript().refreshing()) << "minimised, it stays open";
    ASSERT_TRUE(x->xdotool({"windowactivate", "--sync", QString::number(other)}));
    model->showTranscript(false);
    ASSERT_TRUE(processEventsUntil([&] { return x->viewable(nativeId(shown)); }, 3000));
    EXPECT_FALSE(shown->isMinimized());
    EXPECT_TRUE(focusedOn(shown)) << "focus on " << x->focus();
}

TEST_F(TranscriptX11Inner, Picture) {
    QTemporaryDir avatars;
    ASSERT_TRUE(
        TranscriptFixture::face(QColor(81, 147, 222)).save(avatars.filePath("priya-natarajan_5117.png")));
    SpeakerFace::setFolder(avatars.path());
    open();
    const qulonglong id = nativeId(window.get());
    ASSERT_TRUE(settledFrame(window.get()));
    TranscriptView& view = *window->view();
    // The first answer names the call, which asks for its title again on the next round.
    transcript->load();
    ASSERT_TRUE(processEventsUntil(
        [&] { return view.turns().size() == 5 && view.titleText() == "Review: capture pipeline rewrite"; },
        3000));
    processEventsFor(500);

    // One title: the window manager's, never a second one on the page.
    EXPECT_TRUE(x->property(id, "_NET_WM_NAME").contains("\"Call Transcript\""));
    for (const QLabel* label : window->findChildren<QLabel*>())
        EXPECT_FALSE(label->accessibleName().contains("Call Transcript"))
            << label->accessibleName().toStdString();
    const QImage screen = grabDesktop();
    shoot("transcript-page");
    // The page fills the window right below the title bar: its colour at the client's top corners.
    const QRect client(window->mapToGlobal(QPoint()), window->size());
    for (const QPoint& corner : {client.topLeft() + QPoint(2, 1), client.topRight() + QPoint(-20, 1)})
        EXPECT_EQ(screen.pixelColor(corner), TranscriptView::page) << corner.x() << "," << corner.y();

    // The user right-clicks a line of the conversation: a light menu, Copy greyed out while nothing is
    // selected.
    const ScriptTurn* turn = view.turns().first();
    QLabel* words = nullptr;
    for (QLabel* label : turn->findChildren<QLabel*>())
        if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) words = label;
    ASSERT_TRUE(words);
    auto menuAt = [&](const QPoint& at) -> QMenu* {
        QMenu* menu = nullptr;
        EXPECT_TRUE(
            x->xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"}));
        processEventsUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && x->viewable(nativeId(menu));
            },
            3000);
        processEventsFor(300);
        return menu;
    };
    auto item = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    };
    const QPoint at = words->mapToGlobal(QPoint(40, 8));
    QMenu* menu = menuAt(at);
    ASSERT_TRUE(menu);
    const QImage shown = grabDesktop();
    shoot("transcript-menu");
    QAction* copy = item(menu, "Copy");
    ASSERT_TRUE(copy && item(menu, "Select All"));
    EXPECT_FALSE(copy->isEnabled());
    const QRect area = menu->geometry();
    EXPECT_GT(shown.pixelColor(area.center().x(), area.top() + 3).lightness(), 200) << "a light menu";
    // The greyed item's darkest pixel is grey, not ink; the enabled one below it is drawn in ink.
    auto darkest = [&](QAction* action) {
        const QRect row = menu->actionGeometry(action).translated(area.topLeft());
        int value = 255;
        for (int px = row.left(); px < row.right(); ++px)
            for (int py = row.top(); py < row.bottom(); ++py)
                value = std::min(value, shown.pixelColor(px, py).lightness());
        return value;
    };
    EXPECT_GT(darkest(copy), 120) << "Copy is greyed out";
    EXPECT_LT(darkest(copy), 235) << "Copy is drawn";
    EXPECT_LT(darkest(item(menu, "Select All")), 90) << "Select All is drawn in ink";

    // Select All from the menu, then Copy from the keyboard: the turn's text goes to the clipboard.
    const QPoint selectAll = area.topLeft() + menu->actionGeometry(item(menu, "Select All")).center();
    ASSERT_TRUE(x->xdotool(
        {"mousemove", QString::number(selectAll.x()), QString::number(selectAll.y()), "click", "1"}));
    ASSERT_TRUE(processEventsUntil([&] { return !QApplication::activePopupWidget(); }, 3000));
    EXPECT_TRUE(words->hasSelectedText());
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(x->xdotool({"key", "ctrl+c"}));
    const QString said = "Thanks for joining. Let's walk through the capture rewrite, pipeline by pipeline.";
    EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::clipboard()->text() == said; }, 3000))
        << QGuiApplication::clipboard()->text().toStdString();
    // With a selection, the menu's Copy is there to use.
    menu = menuAt(at);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(item(menu, "Copy")->isEnabled());
    ASSERT_TRUE(x->xdotool({"key", "Escape"}));
}

} // namespace
