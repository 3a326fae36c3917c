// A settings row that is one big button: a symbol and a title, and a chevron at the far end.
#pragma once

#include <QAbstractButton>
#include <functional>

class SettingsActionRow : public QAbstractButton {
public:
    SettingsActionRow(const QString& title, const QString& systemImage, std::function<void()> action,
                      QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};
