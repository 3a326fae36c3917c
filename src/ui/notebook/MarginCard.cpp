#include "ui/notebook/MarginCard.h"

#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QFontMetrics>
#include <QPainter>

MarginCard::MarginCard(PreviewModel&, const PadNote& note, CardOptions, QWidget* parent)
    : QWidget(parent), note_(note) {}

void MarginCard::setNote(const PadNote& note) {
    note_ = note;
    updateGeometry();
    update();
}

int MarginCard::heightForWidth(int width) const {
    QFontMetrics metrics(avenirFont(13));
    return 24 + metrics.boundingRect(QRect(0, 0, qMax(1, width - 40), 10000), Qt::TextWordWrap, note_.body).height();
}

void MarginCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(note_.alert ? Paper::alert : Paper::ink);
    painter.setFont(avenirFont(14, QFont::DemiBold));
    painter.drawText(QRect(40, 0, width() - 40, 20), note_.title);
    painter.setFont(avenirFont(13));
    painter.drawText(QRect(40, 22, width() - 40, height() - 22), Qt::TextWordWrap, note_.body);
}
