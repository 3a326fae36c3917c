// System-wide key grabs on the X display: a grabbed combination reaches this process whichever
// application is in front. Presses arrive on the thread that created the object (the main thread).
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class GlobalKeys : public QObject {
    Q_OBJECT
public:
    // A handle of one grabbed combination, for release().
    using Grab = quint32;

    // Opens its own connection to the display (an empty name means the one DISPLAY names), so it works
    // under any Qt platform plugin. Without a display it logs once per process and grabs nothing.
    explicit GlobalKeys(const QString& display = {}, QObject* parent = nullptr);
    ~GlobalKeys() override;

    bool isConnected() const;

    // Grabs a combination (Return, keypad Enter as Qt::Key_Enter, Escape; Ctrl, Alt, Shift, Meta) on the
    // whole display, with and without CapsLock and NumLock. Gives nothing when there is no display, the
    // key is unknown, or another client already holds it.
    std::optional<Grab> grab(QKeyCombination key, quint32 id);
    void release(Grab grab);

    // Called with the grab's id for each press of a grabbed combination. A held key's auto-repeat and
    // presses of a key already down are not presses.
    std::function<void(quint32 id)> onPress;

private:
    void readEvents();

    struct Display;
    std::unique_ptr<Display> x_;
};
