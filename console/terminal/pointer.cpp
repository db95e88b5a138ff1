/*
 * Moves the X11 pointer through libX11 functions found at run time. The first call to warp_pointer
 * loads the library and opens the display; the outcome, good or bad, is kept, so later calls reuse
 * that connection or return at once.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "desktop.h"

namespace gulu::term {

namespace {

// The few libX11 entry points we need, looked up by name: the game does not
// depend on X11 at build time.
using Display = void;
using Window = unsigned long;
using OpenDisplay = Display* (*)(const char*);
using DefaultRootWindow = Window (*)(Display*);
using WarpPointer = int (*)(Display*, Window, Window, int, int, unsigned, unsigned, int, int);
using Flush = int (*)(Display*);

struct X11 {
    Display* display = nullptr;
    DefaultRootWindow root = nullptr;
    WarpPointer warp = nullptr;
    Flush flush = nullptr;
};

X11 open_x11() {
    X11 x;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return x;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return x;
    auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    x.root = reinterpret_cast<DefaultRootWindow>(dlsym(lib, "XDefaultRootWindow"));
    x.warp = reinterpret_cast<WarpPointer>(dlsym(lib, "XWarpPointer"));
    x.flush = reinterpret_cast<Flush>(dlsym(lib, "XFlush"));
    // The display is opened only when all four functions were found, so a non-null display means
    // the pointers can be called.
    if (open && x.root && x.warp && x.flush) x.display = open(nullptr);
    return x;
}

}  // namespace

void warp_pointer(int x, int y) {
    static const X11 x11 = open_x11();
    if (!x11.display) return;
    // With no source window the move is unconditional, and x and y count from the root window's
    // top left corner.
    x11.warp(x11.display, 0, x11.root(x11.display), 0, 0, 0, 0, x, y);
    // Xlib queues requests, so without the flush the move could wait.
    x11.flush(x11.display);
}

}  // namespace gulu::term
