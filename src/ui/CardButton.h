// A compact bordered text button in the app's dark theme colours, for rows of small commands.
#pragma once

#include <QAbstractButton>

class CardButton : public QAbstractButton {
public:
    explicit CardButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
