// The console layer: everything the game asks of the platform.
// Game code lives in namespace gulu and calls only what this header declares.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace gulu {

// ---- platform types and constants (our own, with the meaning the game relies on) ----
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using BOOL = int;
using HANDLE = void*;
using HWND = void*;
using UINT = unsigned int;

struct COORD {
    SHORT X;
    SHORT Y;
};

struct CONSOLE_CURSOR_INFO {
    DWORD dwSize;
    BOOL bVisible;
};

struct SMALL_RECT {
    SHORT Left, Top, Right, Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};

constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);

constexpr WORD FOREGROUND_BLUE = 0x01;
constexpr WORD FOREGROUND_GREEN = 0x02;
constexpr WORD FOREGROUND_RED = 0x04;
constexpr WORD FOREGROUND_INTENSITY = 0x08;
constexpr WORD BACKGROUND_BLUE = 0x10;
constexpr WORD BACKGROUND_GREEN = 0x20;
constexpr WORD BACKGROUND_RED = 0x40;
constexpr WORD BACKGROUND_INTENSITY = 0x80;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// Virtual-key codes the game polls: letters by their upper-case code, top-row
// digits by their character code, the keypad's 1..5 as 97..101.
constexpr int VK_NUMPAD1 = 97;
constexpr int VK_NUMPAD2 = 98;
constexpr int VK_NUMPAD3 = 99;
constexpr int VK_NUMPAD4 = 100;
constexpr int VK_NUMPAD5 = 101;

// ---- platform stand-ins ----
// Named as the C library, POSIX and Win32 name theirs, so they live in a
// namespace of their own: only the game brings them into scope
// (common/stand_ins.h), and the core and the platforms, which call the real
// ones, never reach them by accident.
namespace stand_ins {

HANDLE GetStdHandle(DWORD which);
BOOL SetConsoleTextAttribute(HANDLE handle, WORD attribute);
BOOL SetConsoleCursorPosition(HANDLE handle, COORD position);
BOOL SetConsoleCursorInfo(HANDLE handle, const CONSOLE_CURSOR_INFO* info);
BOOL GetConsoleScreenBufferInfo(HANDLE handle, CONSOLE_SCREEN_BUFFER_INFO* info);
void Sleep(DWORD ms);
// Top bit set (negative) while the key is held at the moment of the call.
SHORT GetAsyncKeyState(int vk);
BOOL SetCursorPos(int x, int y);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// Only the command texts the game uses: "cls", "pause", "color XY", "start <path>".
int system(const char* command);
void srand(unsigned int seed);
int rand();  // 0..32767, the same sequence for the same seed
std::int64_t time(std::int64_t* out_seconds);
// The game's own primitives with such names.
void pause();
void open(int n);
void ShowCursor();

}  // namespace stand_ins

// ---- the game's own primitives ----
void cls();
void colorclear(HANDLE hOut);
void lose();
void MouseMaster(int x, int y);
void Setpos(SHORT x, SHORT y);
void cSetpos(COORD position);
void HideCursor();
COORD GetConsoleCursorPosition(HANDLE hOut);

// The game's folder: scripts under window-code/ and the page https.html. The
// platform hands it over when it installs its backend (backend.h).
const std::string& GameDir();

// ---- text output ----
// Every text of the game goes through this stream; std::endl ends a line and flushes.
class LayerStream : public std::ostream {
public:
    using std::ostream::basic_ostream;
};
extern LayerStream out;
// A text goes straight to the layer, past the stream's formatting, while the
// stream is as the layer left it (no width, no error, no tie): a frame writes
// dozens of them.
LayerStream& operator<<(LayerStream& stream, const char* text);
LayerStream& operator<<(LayerStream& stream, const std::string& text);
// std::endl and std::flush the same way; any other manipulator as it is.
LayerStream& operator<<(LayerStream& stream, std::ostream& (*manipulator)(std::ostream&));

// Typewriter output: each character is written whole after its first pause and
// costs one pause per byte of its GBK form (2 for Chinese, 1 for ASCII); a blank
// is not written but ends the line; the last line gets no line end.
void type_out(const std::string& text, DWORD ms_per_byte);

// ---- typed answers (whitespace-separated tokens) ----
// A token that is not a number reads as 0 and is consumed; end of input reads as 0.
int read_int();
// The next non-blank character; the rest of the line stays for the next read.
// End of input reads as ' '.
char read_char();
// A whole token of any length; end of input reads as "".
std::string read_word();
// "1" is true, anything else (consumed) and end of input are false.
bool read_bool();

}  // namespace gulu
