/* The floor of a game that polls its terminal every 10 ms: raw mode, then one
   wait per frame and nothing else. Ends on 'q' or a signal. */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    for (;;) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0 || c == 'q') break;
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
