#include "ui/notebook/SideScroll.h"

#include "ui/paper/Paper.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr int fadeWidth = 26;
constexpr qreal chevronHalf = 4; // half the chevron's height
constexpr qreal chevronDepth = 3;
constexpr int wheelStep = 120; // one notch of a wheel, in eighths of a degree
constexpr int pixelsPerLine = 20;

// Over the scroll view's edges: where content lies past an edge, it fades into the paper and a
// chevron points that way. It takes no clicks.
class EdgeCue : public QWidget {
public:
    explicit EdgeCue(SideScroll* scroll) : QWidget(scroll), scroll_(scroll) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (scroll_->moreBefore()) paintEdge(painter, false);
        if (scroll_->moreAfter()) paintEdge(painter, true);
    }

private:
    void paintEdge(QPainter& painter, bool trailing) {
        const QRectF band = trailing ? QRectF(width() - fadeWidth, 0, fadeWidth, height())
                                     : QRectF(0, 0, fadeWidth, height());
        QLinearGradient fade(band.left(), 0, band.right(), 0);
        const QColor clear = Paper::withOpacity(Paper::sheet, 0);
        const QColor paper = Paper::withOpacity(Paper::sheet, 0.92);
        fade.setColorAt(0, trailing ? clear : paper);
        fade.setColorAt(1, trailing ? paper : clear);
        painter.fillRect(band, fade);
        const qreal tip = trailing ? width() - 5.0 : 5.0;
        const qreal back = trailing ? tip - chevronDepth : tip + chevronDepth;
        const qreal y = std::min(height() / 2.0, 14.0);
        QPainterPath chevron;
        chevron.moveTo(back, y - chevronHalf);
        chevron.lineTo(tip, y);
        chevron.lineTo(back, y + chevronHalf);
        painter.strokePath(chevron, QPen(Paper::faint, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

    SideScroll* scroll_;
};
} // namespace

SideScroll::SideScroll(QWidget* content, QWidget* parent) : QScrollArea(parent), cue_(new EdgeCue(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    // The paper shows through: no frame, no viewport fill, nothing from the platform style.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, cue_, qOverload<>(&QWidget::update));
    connect(bar, &QScrollBar::rangeChanged, cue_, qOverload<>(&QWidget::update));
    contentChanged();
}

void SideScroll::contentChanged() {
    if (QWidget* content = widget()) content->resize(content->sizeHint());
    updateGeometry();
    cue_->update();
}

bool SideScroll::moreBefore() const {
    return horizontalScrollBar()->value() > 0;
}

bool SideScroll::moreAfter() const {
    // The range follows the viewport lazily; the content's width against the view's tells now.
    const QWidget* content = widget();
    return content && content->width() - horizontalScrollBar()->value() > viewport()->width();
}

QSize SideScroll::sizeHint() const {
    return widget() ? widget()->sizeHint() : QSize();
}

QSize SideScroll::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

int SideScroll::heightForWidth(int) const {
    return sizeHint().height();
}

void SideScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    cue_->setGeometry(rect());
    cue_->raise();
}

void SideScroll::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    const bool overflows = widget() && widget()->width() > viewport()->width();
    if (!overflows) {
        event->ignore();
        return;
    }
    // Sideways swipes scroll the content; up and down belong to the page around it.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Shift turns the wheel sideways, as everywhere on this desktop: down scrolls towards the end.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.y() != 0) {
        bar->setRange(0, widget()->width() - viewport()->width());
        const int pixels = !event->pixelDelta().isNull()
                               ? event->pixelDelta().y()
                               : delta.y() * QApplication::wheelScrollLines() * pixelsPerLine / wheelStep;
        bar->setValue(bar->value() - pixels);
        event->accept();
        return;
    }
    event->ignore();
}
