// Code beside the layer (the core, a platform backend) that calls a C or POSIX
// function by name gets that function, not the game's stand-in of the same
// name: only the game's own headers bring those into scope.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "console/console.h"

namespace gulu::term {
namespace {

template <typename F>
const void* address(F* function) {
    return reinterpret_cast<const void*>(function);
}

// Whether an unqualified call with these arguments finds any function here.
template <typename T>
constexpr bool reaches_sleep = requires(T ms) {
    Sleep(ms);
};
template <typename T>
constexpr bool reaches_get_async_key_state = requires(T vk) {
    GetAsyncKeyState(vk);
};
template <typename T>
constexpr bool reaches_open_with_one_number = requires(T n) {
    open(n);
};

TEST(LayerNames, CodeBesideTheLayerCallsTheRealFunctions) {
    EXPECT_EQ(address(&time), address(&::time));
    EXPECT_EQ(address(&rand), address(&::rand));
    EXPECT_EQ(address(&srand), address(&::srand));
    EXPECT_EQ(address(&system), address(&::system));
    EXPECT_FALSE(reaches_sleep<unsigned>);
    EXPECT_FALSE(reaches_get_async_key_state<int>);
    EXPECT_FALSE(reaches_open_with_one_number<int>);
}

}  // namespace
}  // namespace gulu::term
