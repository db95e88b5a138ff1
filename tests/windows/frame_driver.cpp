/*
 * Each function writes through the layer's cursor, colour and text calls and ends in a Sleep, the
 * point where the finished picture reaches the backend.
 */
#include "frame_driver.h"

#include "common/stand_ins.h"

namespace gulu::test_driver {

void track_frame(int player) {
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    // The keys a track polls each frame.
    for (int vk : {'1', '9', 'D'}) GetAsyncKeyState(vk);
    cls();
    // A cell is two columns wide: player 4 stands at column 8, and 10 would fall under the door.
    Setpos(static_cast<SHORT>(player * 2), 2);
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE | FOREGROUND_INTENSITY);
    out << "我";
    Setpos(20, 2);
    colorclear(hOut);
    out << "门";
    Setpos(0, 3);
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "地地地地地地地地地地地";
    colorclear(hOut);
    Sleep(10);
}

void text_at(int x, int y, unsigned short attribute, const std::string& utf8) {
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    Setpos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    SetConsoleTextAttribute(hOut, attribute);
    out << utf8;
    // Without this wait the text could still be undrawn when a test reads the console.
    Sleep(1);
}

void window_colour(const char* command) {
    system(command);
    Sleep(1);
}

}  // namespace gulu::test_driver
