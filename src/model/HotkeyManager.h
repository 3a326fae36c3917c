// The system-wide hot keys of the private question: the idle set arms a question, the talk set ends and
// sends it. One set is grabbed at a time; presses come back on the main thread as HotkeyAction values.
#pragma once

#include "platform/GlobalKeys.h"

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The raw value is the hot key's identifier.
enum class HotkeyAction : quint32 { advance = 1, clear = 2, clearAlt = 3, share = 4, send = 5, talk = 6 };

struct Hotkey {
    HotkeyAction action;
    QKeyCombination key;
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

namespace Hotkeys {
// The action of an identifier; nothing outside 1 to 6.
std::optional<HotkeyAction> action(quint32 id);
// Each set in the order it is registered. Qt::Key_Enter is the keypad's Enter.
const QList<Hotkey>& idleSet();
const QList<Hotkey>& talkSet();
} // namespace Hotkeys

class HotkeyManager final {
public:
    // Grabs on the display named (empty: the one DISPLAY names); without one every key is skipped.
    explicit HotkeyManager(const QString& display = {});
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Called on the main thread for every press of a registered key.
    std::function<void(HotkeyAction)> onAction;

    // Each replaces whatever set is registered; a no-op when that set already is.
    void registerTalk();
    void registerIdle();
    void unregisterAll();

    bool isRegistered() const { return isRegistered_; }
    // "" (none), "idle" or "talk".
    const QString& kind() const { return kind_; }
    // The keys actually grabbed, in registration order; a key another client holds is not among them.
    const QList<GlobalKeys::Grab>& refs() const { return refs_; }

private:
    void registerSet(const QString& kind, const QList<Hotkey>& set);
    void add(HotkeyAction action, QKeyCombination key);
    void handle(quint32 id);

    QList<GlobalKeys::Grab> refs_;
    bool isRegistered_ = false;
    QString kind_;
    std::unique_ptr<GlobalKeys> keys_;
};
