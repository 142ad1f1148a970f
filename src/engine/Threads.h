#pragma once
// Whether the program starts threads of its own (the build's GLOWSHOT_THREADS,
// 1 unless set). The web build sets 0: a page served without cross-origin
// isolation headers cannot start a thread, so there the background workers
// (file syncs, the store's writer) do their jobs inline on the main thread.
#ifndef GLOWSHOT_THREADS
#define GLOWSHOT_THREADS 1
#endif

namespace engine {

inline constexpr bool kThreads = GLOWSHOT_THREADS != 0;

}  // namespace engine
