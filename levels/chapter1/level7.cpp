// Level 7: the player stands still and D moves the door, which leaves on the
// right and comes back on the left until it reaches the player.
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

using namespace track;

constexpr const char* kMap = "000010000000";  // '1' is the player's cell
constexpr int kDoorStartFromEnd = 5;

}  // namespace

void case7(HANDLE hOut, int) {
    tell({"过了前几关,你应该知道作者懒得做向左功能了吧", "对了,你没看这关的标题吗?", "算了,管你看没看呢,go go go!"});
    cls();

    State t;
    t.map = kMap;
    t.player = static_cast<int>(t.map.find('1'));
    t.door = t.cells() - kDoorStartFromEnd;

    Frame f;
    f.ends_first = [&] { return t.door == t.player; };
    f.empty_lines = true;
    f.play = [&] {
        if (key_down('D') && ++t.door == t.cells()) t.door = 0;
        return Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = 20;
    run(hOut, t, f);

    tell({"你怎么过来的?", "不过下一关可没那么简单!", "难度升级,你还能过去吗?"});
    cls();
}

}  // namespace gulu
