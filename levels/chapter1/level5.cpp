// Level 5, the first track: a spike and a spring hidden on the way to the door;
// keys 1 and 9 clear them. Reaching the door earns 999感冒灵.
#include "common/state.h"
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

using namespace track;

constexpr const char* kMapHard = "00300100002";   // difficulty 3
constexpr const char* kMapOther = "00300010002";  // every other difficulty
constexpr char kSpike = '3';
constexpr char kSpring = '1';
constexpr int kSpikeCell = 2;

constexpr const char* kHintHard = "关卡小提示:把键盘上的所有键都按一次吧,看看能不能找到隐藏道具!";
constexpr const char* kHintOther = "关卡小提示:你可以按下键盘上的数字1删除地图上所有陷阱!";

}  // namespace

void case5(HANDLE hOut, int difficulty) {
    tell({"嗨,朋友,欢迎你进入了新的篇章!", "在这个章节里,你需要通过各种跑酷", "你可以按下键盘上的D按键控制角色向右走!",
          "废话少说,开始游戏吧!", "作者:算了,看你一副感冒样,免费给你一盒药吧!"});
    cls();

    State t;
    t.map = difficulty == 3 ? kMapHard : kMapOther;
    t.door = t.last();
    t.tiles = {{kSpike, glyph::spike, true}, {kSpring, glyph::spring, true}};
    // Key 9 clears the spring wherever this map has it, so that every difficulty can be finished.
    t.trap_keys = {{'1', kSpikeCell}, {'9', static_cast<int>(t.map.find(kSpring))}};

    Frame f;
    f.empty_lines = true;
    f.play = [&] {
        if (t.on(kSpike)) trap(t, {"没想到吧?有隐藏陷阱!", difficulty == 3 ? kHintHard : kHintOther});
        if (t.on(kSpring)) trap(t, {"我要飞的很高,摔得很惨!!!"});
        if (key_down('D')) ++t.player;
        return Step::next;
    };
    f.delay = 10;
    run(hOut, t, f);

    cls();
    say({" ---------------", "| 恭喜获得成就  |", "|   999感冒灵   |", "|你已超过n%的人!|", " ---------------"});
    chengjiu1 = 1;
    Sleep(2000);
    cls();
    tell({"在闯下一关前,建议你关闭电脑!", "不不不,我的意思是,你可以去商店看看,说不定有惊喜呢,哈哈"});
    cls();
}

}  // namespace gulu
