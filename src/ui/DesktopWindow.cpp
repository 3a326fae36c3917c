#include "ui/DesktopWindow.h"

#include "platform/Defaults.h"
#include "platform/WindowTraits.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {
// Dragging a window moves it many times a second; the frame is written once it rests.
constexpr int saveDelayMs = 500;
// A window manager that ignores a quiet restore gets the ordinary one after this long.
constexpr int quietRestoreMs = 500;
// A window manager that frames a window without moving its client sends no event the window would see:
// the decoration is looked for this often, for this long.
constexpr int framingCheckMs = 50;
constexpr int framingChecks = 60;

// The decoration the last window got: the best guess for the next one when the window manager cannot
// be asked before mapping.
QMargins& lastDecoration() {
    static QMargins margins;
    return margins;
}

QList<QRect> availableAreas() {
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    return areas;
}

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

QStyle* menuStyle() {
    // One style for every light menu, the same whatever style the desktop would pick.
    static QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    return style;
}
} // namespace

DesktopWindow::DesktopWindow(QWidget* window, const QString& title, const QString& frameName)
    : QObject(window), window_(window), frameName_(frameName) {
    window_->setWindowTitle(title);
    // The window manager's title bar carries the title; a frameless window would have none.
    window_->setWindowFlag(Qt::FramelessWindowHint, false);
    // Mapping never takes the focus (Qt reads this as it makes the native window); only an explicit
    // activation does.
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->installEventFilter(this);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &DesktopWindow::saveFrame);
    framingTimer_.setInterval(framingCheckMs);
    connect(&framingTimer_, &QTimer::timeout, this, [this] {
        if (!placing_ || !window_->isVisible() || ++framingChecksDone_ >= framingChecks)
            framingTimer_.stop();
        else if (!window_->windowHandle()->frameMargins().isNull())
            placeWithDecoration();
    });
    restoreTimer_.setSingleShot(true);
    restoreTimer_.setInterval(quietRestoreMs);
    connect(&restoreTimer_, &QTimer::timeout, this, [this] {
        if (restoring_ && window_->isMinimized()) window_->showNormal();
        restoring_ = false;
    });
}

QRect DesktopWindow::keptOnScreen(const QRect& frame, const QList<QRect>& areas, const QSize& minimum) {
    if (areas.isEmpty()) return frame;
    QRect area = areas.first();
    qint64 best = 0;
    for (const QRect& candidate : areas) {
        const qint64 covered = overlap(frame, candidate);
        if (covered > best) {
            best = covered;
            area = candidate;
        }
    }
    const QSize size = frame.size().boundedTo(area.size()).expandedTo(minimum);
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

QMargins DesktopWindow::decoration() const {
    QWindow* handle = window_->windowHandle();
    if (handle && window_->isVisible() && !handle->frameMargins().isNull()) return handle->frameMargins();
    if (const auto asked = WindowTraits::frameExtents(handle)) return *asked;
    return lastDecoration();
}

QRect DesktopWindow::centredFrame(const QSize& content, const QMargins& decoration) {
    QRect frame(QPoint(), content.grownBy(decoration));
    const QList<QRect> areas = availableAreas();
    if (!areas.isEmpty()) frame.moveCenter(areas.first().center());
    return frame;
}

void DesktopWindow::place(const QRect& fallback) {
    placeFrame(fallback, std::nullopt);
}

void DesktopWindow::placeCentred(const QSize& content) {
    placeFrame(QRect(), content);
}

void DesktopWindow::placeFrame(const QRect& fallback, const std::optional<QSize>& centredContent) {
    // Made now, so that the window manager can be asked what frame it will get.
    window_->winId();
    const QMargins margins = decoration();
    const std::optional<QRect> saved =
        frameName_.isEmpty() ? std::nullopt : Defaults::standard().frame(frameName_);
    centredContent_ = saved ? std::nullopt : centredContent;
    const QRect frame = saved ? *saved : centredContent_ ? centredFrame(*centredContent_, margins) : fallback;
    wanted_ = keptOnScreen(frame, availableAreas(), window_->minimumSize().grownBy(margins));
    apply(margins);
}

void DesktopWindow::apply(const QMargins& margins) {
    applied_ = margins;
    placing_ = true;
    // The client area goes where the frame's decoration leaves it; Qt then asks the window manager to
    // keep the client there (static gravity), so the decoration lies inside the wanted frame.
    const QSize client = wanted_.size().shrunkBy(margins).expandedTo(window_->minimumSize());
    window_->setGeometry(QRect(wanted_.topLeft() + QPoint(margins.left(), margins.top()), client));
}

void DesktopWindow::present(bool activate) {
    if (window_->isMinimized()) {
        // Mapping a minimised window again makes most window managers focus it; asking them to drop
        // its hidden state does not.
        if (!activate && window_->isVisible() && WindowTraits::restoreQuietly(window_->windowHandle())) {
            restoring_ = true;
            restoreTimer_.start();
        } else {
            window_->showNormal();
        }
    }
    window_->show();
    // A level chosen while the window was hidden: the window manager takes it now that it is mapped.
    if (QWindow* handle = window_->windowHandle(); handle && handle->flags() != window_->windowFlags())
        handle->setFlags(window_->windowFlags());
    window_->raise();
    if (activate) window_->activateWindow();
}

void DesktopWindow::presentActive() {
    present(true);
    // A window mapped this very moment may not take the focus yet: asked once more when the events of its
    // mapping have been handled.
    QTimer::singleShot(0, this, [this] {
        if (window_->isVisible()) present(true);
    });
}

void DesktopWindow::setStaysOnTop(bool onTop) {
    Qt::WindowFlags flags = window_->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == window_->windowFlags()) return;
    QWindow* handle = window_->windowHandle();
    if (!handle) {
        window_->setWindowFlags(flags);
        return;
    }
    // Setting the widget's flags would re-create the native window hidden, and show it again wherever
    // the window manager likes; a mapped native window takes the new level as it is. An unmapped one
    // would be re-created as it maps, where its frame is not known: it takes the level once shown.
    window_->overrideWindowFlags(flags);
    if (window_->isVisible()) handle->setFlags(flags);
}

bool DesktopWindow::staysOnTop() const {
    return window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QRect DesktopWindow::frame() const {
    // Until the window manager has framed the window (and after it is hidden) Qt may not know the
    // decoration: the one the window was placed with stands in.
    QWindow* handle = window_->windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    return window_->geometry().marginsAdded(known.isNull() ? applied_ : known);
}

void DesktopWindow::remember() {
    if (window_->isVisible() && !window_->isMinimized() && !frameName_.isEmpty()) saveTimer_.start();
}

void DesktopWindow::saveFrame() {
    saveTimer_.stop();
    if (!frameName_.isEmpty() && window_->testAttribute(Qt::WA_WState_Created))
        Defaults::standard().setFrame(frameName_, frame());
}

bool DesktopWindow::placeWithDecoration() {
    // The decoration is known once the window manager has framed the window: place again with it when
    // it differs from the guess.
    // Until then (and for good without a window manager) there is nothing to correct, but the decoration
    // is looked for a while. The user cannot move a window the window manager has not framed yet, so the
    // correction never undoes a move.
    const QMargins actual = window_->windowHandle()->frameMargins();
    if (actual.isNull()) {
        if (!framingTimer_.isActive()) {
            framingChecksDone_ = 0;
            framingTimer_.start();
        }
        return false;
    }
    framingTimer_.stop();
    lastDecoration() = actual;
    if (actual != applied_) {
        // A busy window manager may not have told the decoration in time; a centred frame stays centred.
        if (centredContent_)
            wanted_ = keptOnScreen(centredFrame(*centredContent_, actual), availableAreas(),
                                   window_->minimumSize().grownBy(actual));
        apply(actual);
        return true;
    }
    placing_ = false;
    return false;
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        if (!window_->isVisible()) break;
        if (placing_ && placeWithDecoration()) break;
        remember();
        break;
    case QEvent::WindowStateChange:
        if (restoring_ && !window_->isMinimized()) {
            restoring_ = false;
            restoreTimer_.stop();
            window_->raise();
        }
        break;
    case QEvent::Hide:
    case QEvent::Close:
        saveFrame();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QPalette DesktopWindow::lightPalette() {
    const QColor ground(248, 248, 245);
    const QColor text = Paper::ink;
    const QColor disabledText(165, 169, 165);
    QPalette palette;
    auto set = [&palette](QPalette::ColorRole role, const QColor& color, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Window, ground, ground);
    set(QPalette::WindowText, text, disabledText);
    set(QPalette::Base, Qt::white, ground);
    set(QPalette::AlternateBase, ground, ground);
    set(QPalette::Text, text, disabledText);
    set(QPalette::PlaceholderText, disabledText, disabledText);
    set(QPalette::Button, ground, ground);
    set(QPalette::ButtonText, text, disabledText);
    set(QPalette::BrightText, Qt::white, Qt::white);
    // Disabled text is not etched: its light shadow is the ground itself.
    set(QPalette::Light, Qt::white, ground);
    set(QPalette::Midlight, QColor(236, 236, 232), ground);
    set(QPalette::Mid, QColor(196, 198, 194), QColor(214, 216, 212));
    set(QPalette::Dark, QColor(150, 154, 150), QColor(190, 192, 188));
    set(QPalette::Shadow, QColor(96, 100, 98), QColor(150, 154, 150));
    set(QPalette::Highlight, Paper::accent, ground);
    set(QPalette::HighlightedText, Qt::white, disabledText);
    set(QPalette::ToolTipBase, Qt::white, Qt::white);
    set(QPalette::ToolTipText, text, disabledText);
    set(QPalette::Link, Paper::accent, disabledText);
    return palette;
}

void DesktopWindow::useLightAppearance(QMenu* menu) {
    if (QStyle* style = menuStyle()) menu->setStyle(style);
    menu->setPalette(lightPalette());
    menu->setFont(Fonts::system(13));
}
