#include "web_backend.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>

#include "console/message_box.h"

// The page side of each call lives in Module.page (page/page.js).

EM_JS(void, gulu_page_write, (const char* bytes, int length), {
    Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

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
    const std::string bytes = writer_.render(screen_model());
    if (!bytes.empty()) gulu_page_write(bytes.data(), static_cast<int>(bytes.size()));
    // The page around the window takes the colour of the window's blanks, so
    // a "color XY" flash fills the whole screen as it would the console.
    const int backdrop = (screen_model().blank_attribute() >> 4) & 0xF;
    if (backdrop != backdrop_) {
        backdrop_ = backdrop;
        gulu_page_backdrop(backdrop);
    }
}

void WebBackend::repaint() {
    writer_.invalidate();
    flush();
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
    const KeyAction action = !down ? KeyAction::release
                                   : repeat ? KeyAction::repeat
                                            : KeyAction::press;
    keys_.on_event({vk, action}, now_ms());
}

bool WebBackend::typed(std::string_view utf8) {
    if (!editor_) return false;
    const std::string echo = editor_->feed(utf8);
    if (!echo.empty()) gulu_page_write(echo.data(), static_cast<int>(echo.size()));
    return editor_->done();
}

std::optional<std::string> WebBackend::read_line() {
    // The flush leaves the cursor and the colour in force where the model has
    // them, so the echo lands where the game expects it. Keys pressed before
    // the prompt are no answer, and keys typed into it are no presses.
    flush();
    keys_.release_all();
    editor_.emplace();
    gulu_page_read_line(number_wanted() ? 1 : 0);
    std::string line = editor_->line();
    editor_.reset();
    keys_.release_all();
    writer_.invalidate();  // the line was echoed outside the model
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
    writer_.append_raw(message_box_bytes(text, caption, type, screen_model().columns(), screen_model().rows()));
    flush();
    writer_.invalidate();  // the box is over the window until it closes
    keys_.release_all();
    gulu_page_wait_close();
    repaint();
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
EMSCRIPTEN_KEEPALIVE int gulu_type() {
    char* text = gulu_page_typed_text();
    const bool done = gulu::web::running && gulu::web::running->typed(text);
    std::free(text);
    return done ? 1 : 0;
}

}
