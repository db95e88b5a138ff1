// The spine of the game: start-up order, the carousel and the level dispatch.
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

using MainTest = ShellTest;

TEST_F(MainTest, SmokeRun) {
    StandInLevels levels;
    vc.type("aaafaaa");
    vc.type("3");
    vc.type("1");
    MenuScript(vc).chapter().d(5).page();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(level_runs, (std::vector<LevelRun>{{1, 3}}));
    EXPECT_EQ(saved(), "baafaaa");
}

}  // namespace
}  // namespace gulu
