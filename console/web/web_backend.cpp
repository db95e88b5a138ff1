#include "web_backend.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>

#include "console/message_box.h"
#include "console/text.h"
#include "console/window_room.h"

// The page side of each call lives in Module.page (page/page.js).

// JavaScript inside: the C++ formatter would break its operators.
// clang-format off
EM_JS(int, gulu_page_columns, (), { return Module.page.columns; });
EM_JS(int, gulu_page_rows, (), { return Module.page.rows; });

// Resolves once the page has handed in a whole line (gulu_type answered 1).
EM_ASYNC_JS(void, gulu_page_read_line, (int number), { await Module.page.readLine(number !== 0); });

// What the page has just had typed, malloc'd UTF-8 (the caller frees it).
EM_JS(char*, gulu_page_typed_text, (), {
    const text = Module.page.typedText;
    const size = lengthBytesUTF8(text) + 1;
    const bytes = _malloc(size);
    stringToUTF8(text, bytes, size);
    return bytes;
});

EM_ASYNC_JS(void, gulu_page_wait_key, (), { await Module.page.waitKey(); });
EM_ASYNC_JS(void, gulu_page_wait_close, (), { await Module.page.waitClose(); });

EM_JS(void, gulu_page_pointer, (int x, int y), { Module.page.pointer(x, y); });
EM_JS(void, gulu_page_launch, (const char* path), { Module.page.launch(UTF8ToString(path)); });
EM_JS(void, gulu_page_ended, (int status), { Module.page.ended(status); });
EM_JS(void, gulu_page_backdrop, (int colour), { Module.page.backdrop(colour); });
// clang-format on

namespace gulu {

namespace web {

namespace {
WebBackend* running = nullptr;  // the game's backend, for the page's calls
}

WebBackend::WebBackend() {
    keys_.set_exact(true);
    running = this;
}

WebBackend::~WebBackend() { running = nullptr; }

int WebBackend::columns() const { return gulu_page_columns(); }

int WebBackend::rows() const { return gulu_page_rows(); }

void WebBackend::ended(int status) { gulu_page_ended(status); }

void WebBackend::flush() {
    // The page around the window takes the colour of the window's blanks, so
    // a "color XY" flash fills the whole screen as it would the console.
    const int backdrop = (screen_model().blank_attribute() >> 4) & 0xF;
    if (backdrop != backdrop_) {
        backdrop_ = backdrop;
        gulu_page_backdrop(backdrop);
    }
    grid_.draw(screen_model());
}

// ---- time ----

// The page's timers may fire late but never early: wait out the rest.
void WebBackend::sleep(std::uint32_t ms) {
    flush();
    keys_.new_frame();
    const double deadline = emscripten_get_now() + ms;
    do {
        const double left = deadline - emscripten_get_now();
        emscripten_sleep(left > 0 ? static_cast<unsigned>(left + 0.999) : 0);
    } while (emscripten_get_now() < deadline);
}

// A busy key-wait gives the page a turn: its key events arrive only then.
void WebBackend::idle_poll() {
    flush();
    emscripten_sleep(1);
}

std::int64_t WebBackend::now_ms() { return static_cast<std::int64_t>(emscripten_get_now()); }

std::int64_t WebBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool WebBackend::key_held(int vk) { return keys_.held(vk, now_ms()); }

void WebBackend::key_event(int vk, bool down, bool repeat) {
    const KeyAction action = !down ? KeyAction::release : repeat ? KeyAction::repeat : KeyAction::press;
    keys_.on_event({vk, action}, now_ms());
}

bool WebBackend::typed(std::string_view utf8) {
    if (!editor_) return false;
    editor_->feed(utf8);
    if (editor_->done()) return true;
    // The line so far where the cursor stands, as the layer will put it once read.
    ScreenModel echoed = screen_model();
    const std::string shown = shown_as_typed(editor_->line());
    for (std::size_t pos = 0, n = 0; pos < shown.size(); pos += n) {
        const char32_t c = utf8_decode(shown, pos, &n);
        echoed.put(c, console_columns(c));
    }
    grid_.draw(echoed);
    return false;
}

std::optional<std::string> WebBackend::read_line() {
    // Keys pressed before the prompt are no answer, and keys typed into it are no presses.
    flush();
    keys_.release_all();
    editor_.emplace();
    gulu_page_read_line(number_wanted() ? 1 : 0);
    std::string line = editor_->line();
    editor_.reset();
    keys_.release_all();
    return line;
}

void WebBackend::wait_any_key() {
    flush();
    keys_.release_all();
    gulu_page_wait_key();
}

// ---- the desktop ----

void WebBackend::message_box(std::string_view text, std::string_view caption, unsigned type) {
    flush();
    ScreenModel boxed = screen_model();
    boxed.set_caret(false);
    for (const BoxRun& run : message_box_runs(text, caption, type, boxed.columns(), boxed.rows())) {
        boxed.move_cursor(run.x, run.y);
        boxed.set_attribute(run.attribute);
        for (std::size_t pos = 0, n = 0; pos < run.text.size(); pos += n) {
            const char32_t c = utf8_decode(run.text, pos, &n);
            const int width = terminal_columns(c);
            // The window's last cell would scroll it: a box never does.
            const bool last = boxed.cursor_y() + 1 == boxed.rows() && boxed.cursor_x() + width >= boxed.columns();
            if (!boxed.fits(width) || last) break;
            boxed.put(c, width);
        }
    }
    grid_.draw(boxed);  // over the window until it closes
    keys_.release_all();
    gulu_page_wait_close();
    flush();
}

void WebBackend::move_pointer(int x, int y) { gulu_page_pointer(x, y); }

void WebBackend::launch(const std::string& path) { gulu_page_launch(path.c_str()); }

}  // namespace web

}  // namespace gulu

// The page's calls. Key codes are the game's virtual-key codes.
extern "C" {

EMSCRIPTEN_KEEPALIVE void gulu_key(int vk, int down, int repeat) {
    if (gulu::web::running) gulu::web::running->key_event(vk, down != 0, repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void gulu_release_keys() {
    if (gulu::web::running) gulu::web::running->release_keys();
}

// The page has had text typed (Module.page.typedText); 1 once the answer
// being read is complete.
// The window-size notice's words for a screen of `now` CSS pixels ("568x320")
// where the page needs `needed`.
EMSCRIPTEN_KEEPALIVE const char* gulu_window_notice(const char* now, const char* needed) {
    static std::string words;
    words = gulu::window_too_small(now, needed);
    return words.c_str();
}

EMSCRIPTEN_KEEPALIVE int gulu_type() {
    char* text = gulu_page_typed_text();
    const bool done = gulu::web::running && gulu::web::running->typed(text);
    std::free(text);
    return done ? 1 : 0;
}
}
