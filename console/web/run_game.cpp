// What the program's entry needs from the browser: the page has set up its
// terminal and chosen the window size before it starts main.
#include "console/run_game.h"

#include "console/web/web_backend.h"

namespace gulu {

int run_game(int (*game)()) {
    web::WebBackend backend;
    install_backend(&backend, backend.columns(), backend.rows(), game_folder());
    backend.flush();
    const int status = game();
    backend.flush();
    install_backend(nullptr, backend.columns(), backend.rows());
    backend.ended(status);
    return status;
}

// The page's main never has options, so these only reach the browser's console.
void print_message(std::FILE* stream, std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }

std::string enter_desktop_work_dir(std::string& dir) {
    dir = "/";
    return "the browser keeps its save in the page's storage";
}

}  // namespace gulu
