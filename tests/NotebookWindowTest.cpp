/*
 * Checks the notebook's window on three levels: a bare NotebookWindow for its paper, placement and
 * stay-on-top flag, the PNG renderer the pictures depend on, and the Windows presenter, which
 * shows, hides and docks the window as the model changes. Settings and frames are stored outside
 * the window objects, so the window tests begin by forgetting them. The presenter tests change
 * calls or the notebook and read the windows straight afterwards, with no wait in between.
 */
#include "ui/notebook/NotebookWindow.h"

#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/PadRecords.h"
#include "platform/Defaults.h"
#include "ui/DesktopWindow.h"
#include "ui/RenderToPng.h"
#include "ui/Windows.h"
#include "ui/notebook/DockedTab.h"
#include "ui/paper/Paper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");

// The frame's key is put together by hand here and has to match the one setFrame() writes, or a
// frame saved by one test would place the window of the next.
void forgetStoredState() {
    Defaults::standard().remove("notebookDocked");
    Defaults::standard().remove("notebookAlwaysOnTop");
    Defaults::standard().remove("frame." + NotebookWindow::frameName());
}

TEST(NotebookWindow, BareWindowIsRuledPaper) {
    forgetStoredState();
    NotebookWindow window;
    window.resize(380, 630);
    EXPECT_EQ(window.windowTitle(), "Pavix Notebook");
    EXPECT_EQ(window.minimumSize(), QSize(320, 360));
    RenderToPng::save(window, renders + "/notebook-window@2x.png", 2);
    const QString path = renders + "/notebook-window.png";
    // Goes through a file on purpose: the picture is read back, so the pixels below also cover the
    // saving. At scale 1 they are in window coordinates.
    ASSERT_TRUE(RenderToPng::save(window, path));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(380, 630));
    EXPECT_EQ(image.pixelColor(5, 5), Paper::sheet);
    EXPECT_EQ(image.pixelColor(370, 620), Paper::sheet);
    const QColor margin = image.pixelColor(26, 300);
    EXPECT_GT(margin.red(), margin.green() + 15) << "the margin rule at 26";
    const QColor grid = image.pixelColor(14, 5);
    EXPECT_LT(grid.lightness(), Paper::sheet.lightness()) << "a grid line at 14";
    // Lies between the grid line at 14 and the margin rule at 26, in both directions clear of the
    // lines checked above.
    EXPECT_EQ(image.pixelColor(20, 20), Paper::sheet) << "between the lines";
}

TEST(NotebookWindow, SavedFrameReplacesTheDefault) {
    forgetStoredState();
    Defaults::standard().setFrame(NotebookWindow::frameName(), QRect(40, 50, 400, 500));
    NotebookWindow window;
    // This default is different in position and size, so the saved frame cannot be matched by
    // accident.
    window.placeAt(QRect(1060, 0, 380, 630));
    EXPECT_EQ(window.geometry(), QRect(40, 50, 400, 500));
    forgetStoredState();
    NotebookWindow fresh;
    fresh.placeAt(QRect(400, 0, 380, 560));
    EXPECT_EQ(fresh.geometry(), QRect(400, 0, 380, 560));
    // The offscreen screen is 800 × 800: a frame past its edges comes back inside.
    NotebookWindow outside;
    outside.placeAt(QRect(1060, -40, 380, 630));
    // The size is kept and the position is pulled in: 800 - 380 gives x = 420, and y goes from -40
    // to 0.
    EXPECT_EQ(outside.geometry(), QRect(420, 0, 380, 630));
}

TEST(NotebookWindow, AlwaysOnTopKeepsAShownWindowShown) {
    forgetStoredState();
    NotebookWindow window;
    window.placeAt(QRect(10, 10, 380, 630));
    window.present(false);
    // Qt hides a shown widget when its window flags change, so the window has to be shown again
    // after the switch, in both directions.
    window.setAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    window.setAlwaysOnTop(false);
    EXPECT_FALSE(window.alwaysOnTop());
    EXPECT_TRUE(window.isVisible());
}

TEST(RenderToPng, FixedFontScaleAndRepeatableOutput) {
    QLabel label("Pavix Notebook");
    label.resize(120, 30);
    const QImage once = RenderToPng::render(label, 2);
    // 120 × 30 points at scale 2.
    EXPECT_EQ(once.size(), QSize(240, 60));
    EXPECT_EQ(once.devicePixelRatio(), 2);
    EXPECT_EQ(RenderToPng::render(label, 2), once);
    EXPECT_FALSE(label.testAttribute(Qt::WA_SetFont)) << "the label inherits its font again afterwards";
    QApplication::setFont(QFont("Lato", 20));
    EXPECT_EQ(RenderToPng::render(label, 2), once) << "the desktop's font does not change the render";
    QApplication::setFont(QFont());
    // No folder can be created under /proc, so this save has to fail and must report it.
    EXPECT_FALSE(RenderToPng::save(label, "/proc/no-such-folder/label.png"));
}

// The real presenter under the offscreen platform, driven through the model.
class NotebookWindows : public testing::Test {
protected:
    void SetUp() override {
        forgetStoredState();
        model = std::make_unique<PreviewModel>(false);
        windows = std::make_unique<Windows>(*model, nullptr);
    }
    // The presenter holds on to the model it was built from, so it is destroyed first.
    void TearDown() override {
        windows.reset();
        model.reset();
        forgetStoredState();
    }

    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<Windows> windows;
};

TEST_F(NotebookWindows, TheFirstCallShowsTheWindowAtItsDefaultFrame) {
    model->setCalls({{"prod", "c1"}});
    NotebookWindow* window = windows->notebookWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->desktop().frame(), Notebook::defaultFrame(visible()))
        << "the frame, decoration included";
    // The end of the last call hides the window without destroying it.
    model->setCalls({});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(NotebookWindows, CloseDocksDuringACallAndTheTabUndocks) {
    Notebook& notebook = model->notebook();
    model->setCalls({{"prod", "c1"}});
    NotebookWindow* window = windows->notebookWindow();
    // close() returns false because the window refuses the close event: during a call, closing
    // means docking.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(notebook.docked());
    EXPECT_FALSE(window->isVisible());
    DockedTab* tab = windows->tab();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->geometry(), Notebook::tabFrame(visible()));

    PadNote card;
    card.id = "a";
    // Arrives while docked, so the tab counts it. Undocking below resets the count, which the
    // tooltip then shows.
    notebook.arrived(&card);
    EXPECT_EQ(tab->toolTip(), "1 new in the notebook. Click to open it.");
    tab->onClick();
    EXPECT_FALSE(notebook.docked());
    EXPECT_FALSE(tab->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tab->toolTip(), "Open the Pavix Notebook");
}

TEST_F(NotebookWindows, AlwaysOnTopReachesTheWindow) {
    Notebook& notebook = model->notebook();
    // Set once before the undock and once after it, so the setting must reach the window both
    // ways.
    notebook.setAlwaysOnTop(true);
    notebook.undock(false);
    EXPECT_TRUE(windows->notebookWindow()->alwaysOnTop());
    notebook.setAlwaysOnTop(false);
    EXPECT_FALSE(windows->notebookWindow()->alwaysOnTop());
}

} // namespace
