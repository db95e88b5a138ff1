// Level 8, the boss of chapter 1: a corridor whose only way out is S, which
// nothing names, then an arena where W shoots the monster until it falls.
#include "common/state.h"
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

using namespace track;

// The corridor: portals at both ends, the key, the hidden spike, the start cell, the cat.
constexpr const char* kCorridor = "20300100000500000400002";
constexpr const char* kCorridorWithoutSpike = "20300000000500000400002";
constexpr char kPortal = '2';
constexpr char kKey = '3';
constexpr char kSpike = '1';
constexpr char kCat = '4';
constexpr int kCorridorStart = 11;
constexpr int kLeftPortalCell = 0;
constexpr int kRightPortalCell = 22;
constexpr int kCountdownStep = 20;
constexpr int kCountdownEnd = 500;

// The arena: only its length counts; the door at its end does nothing.
constexpr const char* kArena = "00000000000000001";
constexpr int kMonsterStart = 10;
constexpr int kMonsterHealth = 10;
constexpr int kBullets = 12;
constexpr int kMonsterStepFrames = 50;

constexpr const char* kEnding =
    "你居然打败了怪物? 好吧,这一章节就告一段落了,不过你还记得这个章节的标题吗? 没错,就是初出茅庐! "
    "下一个章节,我一定设计出更坑的关卡,让你怎么都过不去!";

// `key_eaten` is also the arena's shot flag: a key eaten here is a shot pending there.
void corridor(HANDLE hOut, bool& key_eaten) {
    State t;
    t.map = kCorridor;
    t.start = t.player = kCorridorStart;
    int countdown = -1;

    Frame f;
    f.ends_first = [] { return key_down('S'); };
    // Key 1 brings back the whole map without the spike, key and cat included.
    f.map_keys = [&] {
        if (key_down('1')) t.map = kCorridorWithoutSpike;
    };
    f.key_help = [] {
        say({"A:向左  D:向右  1:消除所有地刺  9:消除所有弹板", "看见地图上的钥匙没?千万别吃,也别走左边的门,你会后悔的!",
             "地图上有一只喵,你可以选择和他交互!"});
    };
    // The spike sends the player back while the row is drawn: "刺" on its cell, "我" on the start cell.
    f.player_row = [&] {
        draw_row(hOut, t.cells(), [&](int& i) {
            const char code = t.code(i);
            if (i == t.player && code != kSpike) return glyph::player;
            if (i == t.player) {
                t.reset();
                return glyph::spike;
            }
            if (code == kPortal) return glyph::portal;
            if (code == kKey && !key_eaten) return glyph::key;
            if (code == kCat) return glyph::cat;
            return glyph::empty;
        });
    };
    f.ground_line_end = false;
    f.play = [&] {
        if (key_down('D')) ++t.player;
        if (t.on(kCat)) {
            out << std::endl;
            say({"正在交互中:", "喵:喵喵喵喵喵~", "你:什么意思?", "喵:喵!", "你:()Q%*&)(Q#&*%()Q#%()^?", "喵:!"});
            Sleep(3000);
            cls();
            t.clear(t.player);
        }
        if (t.on(kKey)) {
            out << std::endl;
            say({"你怎么还吃?"});
            Sleep(1000);
            say({"既然这样,我要求你在3秒内通过这关!"});
            Sleep(2000);
            key_eaten = true;
            countdown = 0;
            t.clear(t.player);
        }
        if (key_down('A')) --t.player;
        if (t.player == kRightPortalCell) {
            t.reset();
            out << std::endl;
            say({"你被传送门抛弃了"});
            Sleep(2000);
        }
        // Once it has run out, the countdown's scene comes back in every frame.
        if (countdown != -1 && (countdown += kCountdownStep) >= kCountdownEnd) {
            cls();
            say({"你居然没过去?"});
            Sleep(2000);
            say({"哦对了,我忘记像第一章节那样硬控你了"});
            Sleep(2000);
            say({"走起!"});
            lose();
        }
        if (t.player == kLeftPortalCell) {
            t.reset();
            out << std::endl;
            say({"传送门在斗地主,没空和你说话"});
            Sleep(2000);
        }
        return Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = 10;
    run(hOut, t, f);
}

void arena(HANDLE hOut, bool& shot) {
    State t;
    t.map = kArena;
    t.door = t.last();
    int monster = kMonsterStart;
    int health = kMonsterHealth;
    int bullets = kBullets;
    int tick = 0;
    srand(static_cast<unsigned>(time(nullptr)));

    Frame f;
    f.ends_first = [&] { return health <= 0; };
    f.key_help = [&] {
        out << "剩余子弹:" << bullets << std::endl;
        out << "怪兽血量:" << health << std::endl;
        say({"A:向左  D:向右  W:发射  S:别按,有坑"});
    };
    // A pending shot hits as the cell two left of the monster comes up; the bullet is never seen.
    f.player_row = [&] {
        draw_row(hOut, t.cells(), [&](int& j) {
            if (j == t.player) return glyph::player;
            if (j == t.door) return glyph::door;
            if (j == monster) return glyph::monster;
            if (shot && j == monster - 2) {
                --health;
                --bullets;
                shot = false;
                Sleep(20);
                return glyph::nothing;
            }
            return glyph::empty;
        });
    };
    f.ground_line_end = false;
    f.play = [&] {
        if (key_down('D')) ++t.player;
        if (key_down('A') && --t.player < 0) t.player = 0;
        if (key_down('S')) {
            say({"原神,启动!"});
            lose();
        }
        if (t.player == monster) t.player = rand() % (t.cells() - 5);
        if (key_down('W')) shot = true;
        if (++tick == kMonsterStepFrames) {
            tick = 0;
            if (--monster < 0) monster = rand() % (t.cells() - 4);
        }
        return Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = 30;
    run(hOut, t, f);
}

}  // namespace

void boss2(HANDLE hOut) {
    tell({"你居然闯入了第二个boss关?", "作者不就是在前面几个关卡里各水了一点吗?",
          "既然这样,那这一关作者可不会再水一点了!"});
    cls();
    say({"温馨提示:还没有买枪的小盆友请出去", "关卡提示:你可以去官网查看攻略"});
    Sleep(2000);

    bool key_eaten = false;
    corridor(hOut, key_eaten);

    open(3);
    Sleep(6000);
    arena(hOut, key_eaten);

    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), FOREGROUND_RED | FOREGROUND_GREEN);
    type_out(kEnding, 50);
    colorclear(hOut);
    coin = 1000;
    cls();
}

}  // namespace gulu
