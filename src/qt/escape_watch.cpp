#include "escape_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <vector>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(PELORA_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace pelora::qt {
namespace {

// The keyboard is asked at most this often: each ask is a round trip to the display.
constexpr qint64 kAskEveryMs = 5;

// Drops the queued key events of one Escape press (auto-repeats included) up to its release.
class SwallowEscape final : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape) {
            deleteLater();
            return false;
        }
        // Taken as the focus's own, so that no shortcut on Escape fires either.
        if (t == QEvent::ShortcutOverride) e->accept();
        if (t == QEvent::KeyRelease && !k->isAutoRepeat()) deleteLater();
        return true;
    }
};

// Whether window is one of the program's own top-level windows.
bool isOurs(quintptr window) {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->handle() && quintptr(w->winId()) == window) return true;
    }
    return false;
}

}  // namespace

struct QtEscapeWatch::Impl {
    QElapsedTimer sinceAsk;
    bool watching = false;
    bool seenUp = false;
    bool down = false;
#if defined(PELORA_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* connection = nullptr;
    std::vector<xcb_keycode_t> escapeCodes;

    ~Impl() {
        if (connection) xcb_disconnect(connection);
    }

    bool connect() {
        if (connection) return true;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        // The key codes that give Escape in any column of the keyboard map.
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, xcb_keycode_t(count)), nullptr);
        if (!map) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        constexpr xcb_keysym_t kEscape = 0xff1b;
        for (int k = 0; k < count; ++k) {
            for (int j = 0; j < per; ++j) {
                if (syms[k * per + j] == kEscape) {
                    escapeCodes.push_back(xcb_keycode_t(setup->min_keycode + k));
                    break;
                }
            }
        }
        std::free(map);
        connection = c;
        return !escapeCodes.empty();
    }

    // Whether Escape is down now with the input focus in one of the program's windows.
    bool escapeDown() {
        if (!connect()) return false;
        xcb_query_keymap_reply_t* keys =
            xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (!keys) return false;
        bool isDown = false;
        for (const xcb_keycode_t code : escapeCodes)
            isDown = isDown || (keys->keys[code / 8] & (1 << (code % 8))) != 0;
        std::free(keys);
        if (!isDown) return false;
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (!focus) return false;
        xcb_window_t w = focus->focus;
        std::free(focus);
        // The focus may sit on a window inside ours; a few steps up reach the top level.
        for (int step = 0; step < 8 && w > XCB_INPUT_FOCUS_POINTER_ROOT; ++step) {
            if (isOurs(w)) return true;
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr);
            if (!tree) return false;
            const xcb_window_t parent = tree->parent;
            const xcb_window_t root = tree->root;
            std::free(tree);
            if (parent == root || parent == XCB_WINDOW_NONE) return false;
            w = parent;
        }
        return false;
    }
#elif defined(Q_OS_WIN)
    bool escapeDown() {
        if ((GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0) return false;
        return isOurs(quintptr(GetForegroundWindow()));
    }
#else
    bool escapeDown() { return false; }
#endif
};

QtEscapeWatch::QtEscapeWatch() : impl_(std::make_unique<Impl>()) {}
QtEscapeWatch::~QtEscapeWatch() = default;

void QtEscapeWatch::start() {
    impl_->watching = true;
    impl_->seenUp = false;
    impl_->down = false;
    impl_->sinceAsk.invalidate();
}

bool QtEscapeWatch::pressed() {
    Impl& d = *impl_;
    if (!d.watching) return false;
    if (d.down) return true;
    if (d.sinceAsk.isValid() && d.sinceAsk.elapsed() < kAskEveryMs) return false;
    d.sinceAsk.start();
    // A key already held when the watch began is no press made to stop anything.
    const bool isDown = d.escapeDown();
    if (!isDown) {
        d.seenUp = true;
    } else if (d.seenUp) {
        d.down = true;
    }
    return d.down;
}

void QtEscapeWatch::stop(bool consumed) {
    impl_->watching = false;
    if (consumed && impl_->down && qApp) qApp->installEventFilter(new SwallowEscape);
}

}  // namespace pelora::qt
