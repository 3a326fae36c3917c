// User defaults: one JSON object per suite at $XDG_CONFIG_HOME/<suite>.json, read afresh and rewritten
// atomically on every change, so another process's suite (a Pavix build's) is always current.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QString>
#include <optional>

class Defaults {
public:
    explicit Defaults(const QString& suite);
    // The companion's own suite, "org.pavix.kiv".
    static Defaults& standard();

    QJsonValue value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    // Saved window frames, under the window's name.
    std::optional<QRect> frame(const QString& name) const;
    void setFrame(const QString& name, const QRect& frame);

    QString path() const { return path_; }
    static QString configHome();

private:
    QJsonObject read() const;
    void write(const QJsonObject& object) const;

    QString path_;
};
