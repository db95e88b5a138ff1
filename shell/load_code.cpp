// The load code: seven characters for the coins in hundreds, the three
// achievements and the three bought items; and the save into userdata.tmp.
#include <algorithm>
#include <cstdint>

#include "common/state.h"
#include "console/replace_file.h"
#include "shell/shell.h"

namespace gulu {

namespace {

const char* const save_file = "userdata.tmp";

// The code's format: seven fields, each one character within "!".."~" (so the
// code can always be typed back), the fourth "t" or "f".
constexpr std::size_t code_length = 7;
constexpr char lowest_field = '!';
constexpr char highest_field = '~';
constexpr std::size_t earned_position = 3;

// A field as one character: 'a' plus the value, kept within the field range.
char field(std::int64_t value) {
    return static_cast<char>(std::clamp<std::int64_t>('a' + value, lowest_field, highest_field));
}

// A character as a field: its code read as a signed byte, minus 'a'.
std::int32_t value_of(char c) { return static_cast<signed char>(c) - 'a'; }

}  // namespace

void init() {
    pop[1].price = 700;
    pop[2].price = 1000;
    pop[3].price = 100;
}

std::string load_code() {
    return {field(coin / 100),   field(chengjiu1),    field(chengjiu2),   chengjiu3 != 0 ? 't' : 'f',
            field(pop[1].owned), field(pop[2].owned), field(pop[3].owned)};
}

bool is_saved_code(std::string_view code) {
    if (code.size() != code_length) return false;
    for (const char c : code)
        if (c < lowest_field || c > highest_field) return false;
    return code[earned_position] == 't' || code[earned_position] == 'f';
}

void apply_load_code(std::string_view code) {
    const std::size_t n = code.size();
    if (n > 0) coin = value_of(code[0]) * 100;
    if (n > 1) chengjiu1 = value_of(code[1]);
    if (n > 2) chengjiu2 = value_of(code[2]);
    if (n > earned_position && code[earned_position] == 't') chengjiu3 = 1;
    if (n > 4) pop[1].owned = value_of(code[4]);
    if (n > 5) pop[2].owned = value_of(code[5]);
    if (n > 6) pop[3].owned = value_of(code[6]);
}

bool write_save() { return replace_file(save_file, load_code()); }

void show_unsaved_code() {
    // The progress is not lost: the player can still type the code next time.
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleCursorPosition(hOut).X != 0) out << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "存档失败,请记下读档码:" << load_code() << std::endl;
    colorclear(hOut);
    Sleep(3000);
}

void SAVE() {
    if (!write_save()) show_unsaved_code();
}

}  // namespace gulu

// The browser's page checks an uploaded save with this (its build exports it).
extern "C" int gulu_is_saved_code(const char* code) { return gulu::is_saved_code(code) ? 1 : 0; }
