/*
 * Grabs keys on the X root window over an xcb connection of its own and turns their press events
 * into onPress calls. The constructor sets up a Display and moves it into x_ only once the
 * connection works, so a null x_ means there is no display. grab turns a Qt combination into
 * keycodes and a modifier mask, asks the server for them and keeps a record under a new handle. A
 * socket notifier wakes readEvents, which looks each fresh press up in those records to find its
 * id. The connection can fail later, so the methods test it again before they send requests.
 */
#include "platform/GlobalKeys.h"

#include "platform/Environment.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field `explicit`, a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

namespace {

const Log hotkeyLog("hotkeys");

// The X protocol's error code for a grab that another client already holds; grabAll expects it and
// does not log it as an error.
constexpr uint8_t badAccess = 10;

// X keysyms of the keys the app grabs (X11/keysymdef.h).
constexpr xcb_keysym_t keysymReturn = 0xff0d;
constexpr xcb_keysym_t keysymKeypadEnter = 0xff8d;
constexpr xcb_keysym_t keysymEscape = 0xff1b;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

std::optional<xcb_keysym_t> keysymFor(Qt::Key key) {
    switch (key) {
    case Qt::Key_Return:
        return keysymReturn;
    case Qt::Key_Enter:
        return keysymKeypadEnter;
    case Qt::Key_Escape:
        return keysymEscape;
    default:
        return std::nullopt;
    }
}

// Each problem is worth one line per process, not one per key or per attempt.
void logOnce(std::atomic_bool& said, const char* format, const QString& detail = {}) {
    // exchange returns the previous value, so even when several threads arrive together just one
    // of them sees false and logs.
    if (!said.exchange(true)) hotkeyLog.info(format, qUtf8Printable(detail));
}
// Shared by the two constructor failures, a missing name and a failed connection, so whichever
// happens first silences the other.
std::atomic_bool saidNoDisplay;
std::atomic_bool saidNoRepeatDetection;
std::atomic_bool saidLostDisplay;

// What release needs to undo a grab and idFor to recognise its presses. The modifiers are kept
// without the lock bits: lockVariants adds them again for ungrabbing, and idFor strips them from
// the event before comparing.
struct GrabRecord {
    std::vector<xcb_keycode_t> keycodes;
    uint16_t modifiers = 0;
    quint32 id = 0;
};

} // namespace

struct GlobalKeys::Display {
    xcb_connection_t* connection = nullptr;
    xcb_key_symbols_t* symbols = nullptr;
    xcb_window_t root = XCB_NONE;
    uint16_t altMask = XCB_MOD_MASK_1;
    uint16_t metaMask = XCB_MOD_MASK_4;
    uint16_t numLockMask = XCB_MOD_MASK_2;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<Grab, GrabRecord> grabs;
    // Keycodes whose press was seen and whose release was not. The set belongs to the connection
    // rather than to a grab, so releasing a grab leaves it alone.
    std::set<xcb_keycode_t> down;
    Grab nextGrab = 1;

    ~Display() {
        // The notifier goes first because it watches the connection's socket, which xcb_disconnect
        // closes.
        notifier.reset();
        if (symbols) xcb_key_symbols_free(symbols);
        if (connection) xcb_disconnect(connection);
    }

    // xcb_connect returns an object even when it fails, so a non-null pointer proves nothing and
    // the error state must be asked for. It also turns true later, when the server goes away.
    bool usable() const { return connection && !xcb_connection_has_error(connection); }

    // One keysym can sit on several keys, so the result is a list; it is empty when the keyboard
    // map lacks the keysym. xcb allocates the array, ends it with XCB_NO_SYMBOL and leaves freeing
    // it to the caller.
    std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const {
        std::vector<xcb_keycode_t> codes;
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym);
        for (xcb_keycode_t* code = list; code && *code != XCB_NO_SYMBOL; ++code)
            codes.push_back(*code);
        free(list);
        return codes;
    }

    // Alt, Super and NumLock sit on whichever of Mod1–Mod5 the keyboard map puts them; the usual places
    // stay as the fallback.
    void readModifierMap() {
        auto cookie = xcb_get_modifier_mapping(connection);
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(connection, cookie, nullptr);
        if (!reply) return;
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply is a table of eight rows, Shift, Lock, Control and Mod1 to Mod5, with
        // perModifier keycodes in each; the row number is the mask's bit. With four per row, a
        // keycode at index 13 is in row 3, so the mask is 1 << 3 = 8, which is Mod1.
        auto maskHolding = [&](xcb_keysym_t keysym, uint16_t fallback) -> uint16_t {
            for (xcb_keycode_t code : keycodes(keysym))
                for (int modifier = 0; modifier < 8; ++modifier)
                    for (int i = 0; i < perModifier; ++i)
                        if (map[modifier * perModifier + i] == code) return uint16_t(1u << modifier);
            return fallback;
        };
        altMask = maskHolding(keysymAltL, altMask);
        metaMask = maskHolding(keysymSuperL, metaMask);
        numLockMask = maskHolding(keysymNumLock, numLockMask);
        free(reply);
    }

    // With detectable auto-repeat a held key sends presses and a single release, instead of a
    // release-press pair per repeat that looks like the user tapping the key.
    void askForDetectableRepeat() {
        // XKB has to be switched on for this connection before the server accepts its other
        // requests.
        auto use = xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
        const bool hasXkb = use && use->supported;
        free(use);
        bool detectable = false;
        if (hasXkb) {
            const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            auto cookie = xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
            auto reply = xcb_xkb_per_client_flags_reply(connection, cookie, nullptr);
            // The server must both know the flag and report it as now set; either one alone does
            // not show that repeats will be marked.
            detectable = reply && (reply->supported & flag) && (reply->value & flag);
            free(reply);
        }
        if (!detectable)
            logOnce(saidNoRepeatDetection,
                    "The X server cannot report auto-repeat; a held hot key may repeat");
    }

    // Uses altMask and metaMask, so readModifierMap has to run before the first grab. Other Qt
    // modifiers, such as the keypad one, are dropped.
    uint16_t modifiersOf(Qt::KeyboardModifiers modifiers) const {
        uint16_t mask = 0;
        if (modifiers & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier) mask |= altMask;
        if (modifiers & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::MetaModifier) mask |= metaMask;
        return mask;
    }

    // The same combination with CapsLock and NumLock on or off, so neither lock disables the key.
    std::array<uint16_t, 4> lockVariants(uint16_t modifiers) const {
        // X compares a grab's modifiers exactly, so each lock state needs a grab of its own. Ctrl
        // is 0x4 and CapsLock 0x2; with NumLock on Mod2 (0x10) the four masks are 0x4, 0x6, 0x14
        // and 0x16.
        return {modifiers, uint16_t(modifiers | XCB_MOD_MASK_LOCK), uint16_t(modifiers | numLockMask),
                uint16_t(modifiers | XCB_MOD_MASK_LOCK | numLockMask)};
    }

    // Grabs every variant or none: a key that another client holds in any variant is left to it.
    bool grabAll(const std::vector<xcb_keycode_t>& codes, uint16_t modifiers) {
        struct Attempt {
            xcb_keycode_t code;
            uint16_t modifiers;
            xcb_void_cookie_t cookie;
        };
        // All requests go out before the first answer is awaited, which saves a round trip per
        // grab: two keycodes make eight attempts. Each keeps its cookie so that its own answer can
        // be matched to it.
        std::vector<Attempt> attempts;
        for (xcb_keycode_t code : codes)
            for (uint16_t variant : lockVariants(modifiers))
                attempts.push_back({code, variant,
                                    xcb_grab_key_checked(connection, 1, root, variant, code,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        bool refused = false;
        std::vector<Attempt> held;
        for (const Attempt& attempt : attempts) {
            // Null means the grab succeeded. Errors other than badAccess are logged, but they
            // count as a refusal too.
            if (xcb_generic_error_t* error = xcb_request_check(connection, attempt.cookie)) {
                if (error->error_code != badAccess)
                    hotkeyLog.error("Grabbing key %u failed with X error %u", unsigned(attempt.code),
                                    unsigned(error->error_code));
                refused = true;
                free(error);
            } else {
                held.push_back(attempt);
            }
        }
        if (refused)
            for (const Attempt& attempt : held)
                xcb_ungrab_key(connection, attempt.code, root, attempt.modifiers);
        return !refused;
    }

    void ungrabAll(const GrabRecord& record) {
        for (xcb_keycode_t code : record.keycodes)
            for (uint16_t variant : lockVariants(record.modifiers))
                xcb_ungrab_key(connection, code, root, variant);
        // Nothing here waits for an answer, so without the flush the requests could stay in xcb's
        // output buffer and the keys stay grabbed.
        xcb_flush(connection);
    }

    std::optional<quint32> idFor(xcb_keycode_t code, uint16_t state) const {
        const uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                  XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
        // The event's state also carries the locks and the mouse buttons, which must not matter.
        // With NumLock on Mod2, Ctrl with NumLock arrives as 0x14 and becomes 0x4, the mask in the
        // record. If two records match, the lower handle wins.
        const uint16_t modifiers = state & relevant & ~(XCB_MOD_MASK_LOCK | numLockMask);
        for (const auto& [grab, record] : grabs)
            if (record.modifiers == modifiers &&
                std::find(record.keycodes.begin(), record.keycodes.end(), code) != record.keycodes.end())
                return record.id;
        return std::nullopt;
    }
};

GlobalKeys::GlobalKeys(const QString& display, QObject* parent) : QObject(parent) {
    const QString name = display.isEmpty() ? Environment::value("DISPLAY") : display;
    if (name.isEmpty()) {
        logOnce(saidNoDisplay, "No X display; global hot keys are off");
        return;
    }
    auto x = std::make_unique<Display>();
    int screenNumber = 0;
    x->connection = xcb_connect(name.toLocal8Bit().constData(), &screenNumber);
    if (!x->usable()) {
        logOnce(saidNoDisplay, "Cannot open the X display %{public}s; global hot keys are off", name);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    // The display name chooses the screen: ":0.1" sets screenNumber to 1, so the iterator moves
    // one step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    x->root = screens.data->root;
    // The symbols come before the modifier map, because readModifierMap looks its keycodes up
    // through them.
    x->symbols = xcb_key_symbols_alloc(x->connection);
    x->readModifierMap();
    x->askForDetectableRepeat();
    x->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read);
    connect(x->notifier.get(), &QSocketNotifier::activated, this, &GlobalKeys::readEvents);
    x_ = std::move(x);
}

GlobalKeys::~GlobalKeys() {
    if (!x_ || !x_->usable()) return;
    for (const auto& [grab, record] : x_->grabs)
        x_->ungrabAll(record);
}

bool GlobalKeys::isConnected() const {
    return x_ && x_->usable();
}

std::optional<GlobalKeys::Grab> GlobalKeys::grab(QKeyCombination key, quint32 id) {
    if (!isConnected()) return std::nullopt;
    const std::optional<xcb_keysym_t> keysym = keysymFor(key.key());
    if (!keysym) {
        hotkeyLog.error("No X key for Qt key 0x%x", unsigned(key.key()));
        return std::nullopt;
    }
    GrabRecord record{x_->keycodes(*keysym), x_->modifiersOf(key.keyboardModifiers()), id};
    // Without this return, grabAll would find nothing refused in an empty list and report success
    // for a key that is not on the keyboard.
    if (record.keycodes.empty()) return std::nullopt;
    const bool granted = x_->grabAll(record.keycodes, record.modifiers);
    // Waiting for the grabs' answers may have queued events the socket will not announce again.
    QMetaObject::invokeMethod(this, &GlobalKeys::readEvents, Qt::QueuedConnection);
    if (!granted) {
        hotkeyLog.debug("Hot key 0x%x is held by another client; skipped", unsigned(key.toCombined()));
        return std::nullopt;
    }
    const Grab handle = x_->nextGrab++;
    x_->grabs.emplace(handle, std::move(record));
    return handle;
}

void GlobalKeys::release(Grab grab) {
    if (!x_) return;
    auto found = x_->grabs.find(grab);
    // An unknown or already released handle is ignored. A known one loses its record even when the
    // connection is gone and there is nothing left to ungrab.
    if (found == x_->grabs.end()) return;
    if (x_->usable()) x_->ungrabAll(found->second);
    x_->grabs.erase(found);
}

void GlobalKeys::readEvents() {
    if (!x_) return;
    // xcb may take several events off the socket in one read, and the notifier does not fire again
    // for those already queued, so the loop runs until the queue is empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        // The top bit only marks events sent through SendEvent; masking it leaves the type, so
        // 0x82 becomes 2, a key press.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            // The down set outlives set switches: the key that armed a question, still held, must not
            // send it through the next set's grab of the same combination.
            const bool fresh = x_->down.insert(press->detail).second;
            const std::optional<quint32> id = fresh ? x_->idFor(press->detail, press->state) : std::nullopt;
            // The id is a copy and no iterator into the records is held, so the event can go now
            // and onPress may call grab or release.
            free(event);
            if (id && onPress) onPress(*id);
        } else {
            // Forgetting the keycode lets the next press of that key count as fresh.
            if (type == XCB_KEY_RELEASE)
                x_->down.erase(reinterpret_cast<xcb_key_release_event_t*>(event)->detail);
            free(event);
        }
    }
    // The poll returns null both for an empty queue and for a broken connection, so the two are
    // told apart here.
    if (!x_->usable()) {
        logOnce(saidLostDisplay, "Lost the X display; global hot keys are off");
        // A closed socket stays readable and would wake this method again and again.
        x_->notifier->setEnabled(false);
    }
}
