#include "model/HotkeyManager.h"

namespace {

// ⌘ is Ctrl and ⌥ is Alt here, so the chord that arms and sends a question is Ctrl+Alt+Return.
constexpr QKeyCombination talkChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return);

} // namespace

namespace Hotkeys {

std::optional<HotkeyAction> action(quint32 id) {
    if (id < quint32(HotkeyAction::advance) || id > quint32(HotkeyAction::talk)) return std::nullopt;
    return HotkeyAction(id);
}

const QList<Hotkey>& idleSet() {
    static const QList<Hotkey> set{{HotkeyAction::talk, talkChord}};
    return set;
}

// Plain Return and Escape are taken from every other application only while a question records.
const QList<Hotkey>& talkSet() {
    static const QList<Hotkey> set{{HotkeyAction::send, QKeyCombination(Qt::Key_Return)},
                                   {HotkeyAction::send, QKeyCombination(Qt::Key_Enter)},
                                   {HotkeyAction::clearAlt, QKeyCombination(Qt::Key_Escape)},
                                   {HotkeyAction::send, talkChord}};
    return set;
}

} // namespace Hotkeys

HotkeyManager::HotkeyManager(const QString& display) : keys_(std::make_unique<GlobalKeys>(display)) {
    keys_->onPress = [this](quint32 id) { handle(id); };
}

HotkeyManager::~HotkeyManager() = default;

void HotkeyManager::registerTalk() {
    registerSet(QStringLiteral("talk"), Hotkeys::talkSet());
}

void HotkeyManager::registerIdle() {
    registerSet(QStringLiteral("idle"), Hotkeys::idleSet());
}

void HotkeyManager::unregisterAll() {
    for (GlobalKeys::Grab grab : refs_)
        keys_->release(grab);
    refs_.clear();
    isRegistered_ = false;
    kind_.clear();
}

void HotkeyManager::registerSet(const QString& kind, const QList<Hotkey>& set) {
    if (kind_ == kind) return;
    unregisterAll();
    for (const Hotkey& hotkey : set)
        add(hotkey.action, hotkey.key);
    // Keys the display refused are simply missing; the set still counts as registered.
    isRegistered_ = true;
    kind_ = kind;
}

void HotkeyManager::add(HotkeyAction action, QKeyCombination key) {
    if (std::optional<GlobalKeys::Grab> grab = keys_->grab(key, quint32(action))) refs_.append(*grab);
}

void HotkeyManager::handle(quint32 id) {
    if (std::optional<HotkeyAction> action = Hotkeys::action(id); action && onAction) onAction(*action);
}
