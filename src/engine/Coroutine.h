#pragma once
// The coroutine library under one name: C++20's <coroutine>, or the
// <experimental/coroutine> of a standard library that has only that (libc++ 14,
// as Emscripten 3.1 ships it). The language feature is the same.
#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
