#include "web_backend.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>

#include "console/terminal/message_box.h"

// The page side of each call lives in Module.page (page/page.js).

EM_JS(void, gulu_page_write, (const char* bytes, int length), {
    Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

EM_JS(int, gulu_page_columns, (), { return Module.page.columns; });
EM_JS(int, gulu_page_rows, (), { return Module.page.rows; });

EM_JS(int, gulu_page_key_held, (int vk), { return Module.page.keys.held(vk, performance.now()) ? 1 : 0; });
EM_JS(void, gulu_page_key_frame, (), { Module.page.keys.newFrame(performance.now()); });
EM_JS(void, gulu_page_key_busy, (), { Module.page.keys.busyPoll(performance.now()); });

// The typed line, malloc'd UTF-8 (the caller frees it).
EM_ASYNC_JS(char*, gulu_page_read_line, (), {
    const line = await Module.page.readLine();
    const size = lengthBytesUTF8(line) + 1;
    const bytes = _malloc(size);
    stringToUTF8(line, bytes, size);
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
    gulu_page_key_frame();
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
    gulu_page_key_busy();
}

std::int64_t WebBackend::now_ms() { return static_cast<std::int64_t>(emscripten_get_now()); }

std::int64_t WebBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool WebBackend::key_held(int vk) { return gulu_page_key_held(vk) != 0; }

std::optional<std::string> WebBackend::read_line() {
    // The flush leaves the cursor and the colour in force where the model has
    // them, so the page's echo lands where the game expects it.
    flush();
    char* bytes = gulu_page_read_line();
    std::string line = bytes ? bytes : "";
    std::free(bytes);
    writer_.invalidate();  // the page echoed the line itself
    return line;
}

void WebBackend::wait_any_key() {
    flush();
    gulu_page_wait_key();
}

// ---- the desktop ----

void WebBackend::message_box(std::string_view text, std::string_view caption, unsigned type) {
    flush();
    writer_.append_raw(term::message_box_bytes(text, caption, type, screen_model().columns(), screen_model().rows()));
    flush();
    writer_.invalidate();  // the box is over the window until it closes
    gulu_page_wait_close();
    repaint();
}

void WebBackend::move_pointer(int x, int y) { gulu_page_pointer(x, y); }

void WebBackend::launch(const std::string& path) { gulu_page_launch(path.c_str()); }

}  // namespace web

int run_in_page(int (*game)()) {
    web::WebBackend backend;
    const int columns = gulu_page_columns();
    const int rows = gulu_page_rows();
    install_backend(&backend, columns, rows);
    backend.flush();
    const int status = game();
    backend.flush();
    install_backend(nullptr, columns, rows);
    gulu_page_ended(status);
    return status;
}

}  // namespace gulu
