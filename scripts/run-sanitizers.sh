#!/usr/bin/env bash
# Runs the tests under sanitizers, each in a build folder of its own:
#   address   AddressSanitizer + UndefinedBehaviorSanitizer: the DSP core's tests (build-asan),
#             then the renderer's damaged-file, format, safety and batch tests against vorn-ketra-asan
#             (the renderer's code instrumented, in the main build folder)
#   thread    ThreadSanitizer: the threaded checks of the processor and the display hand-off (build-tsan),
#             then the renderer's batch and signal tests against vorn-ketra-tsan (main build folder)
# Default: address only (CI runs it); "all" runs both; the full ASan build of every test is
#   VK_ASAN_FULL=1 scripts/run-sanitizers.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-address}"
"$root/scripts/setup.sh"
jobs="${VK_JOBS:-$(nproc)}"
build="${VK_BUILD_DIR:-$root/build}"

if [ "$what" = address ] || [ "$what" = all ]; then
  core=-DVK_CORE_ONLY=ON
  [ "${VK_ASAN_FULL:-0}" = 1 ] && core=-DVK_CORE_ONLY=OFF
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=address $core >/dev/null
  cmake --build "$root/build-asan" -j "$jobs"
  # Some test executables replace the global operator new/delete with counting versions built on
  # malloc/free, which ASan's new/free pairing check can't see through.
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:alloc_dealloc_mismatch=0 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j "$jobs" -E "Render|Xvfb|Gl|EditorWindow|EditorLifecycle")

  "$root/scripts/build.sh" vorn-ketra-asan vk_tests_tools vk_tests_renderer
  (cd "$build" && VK_RENDERER_BINARY="$build/bin/vorn-ketra-asan" \
     ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -R "DamagedFiles|RendererSafety|FormatRoundTrip|RendererTest|BatchRender")
fi

if [ "$what" = thread ] || [ "$what" = all ]; then
  cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=thread >/dev/null
  cmake --build "$root/build-tsan" --target vk_tests_plugin vk_tests_engine -j "$jobs"
  (cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ./tests/plugin/vk_tests_plugin --gtest_filter='Threading.*' \
     && TSAN_OPTIONS=halt_on_error=1 ./tests/engine/vk_tests_engine --gtest_filter='DisplayTap.*')

  "$root/scripts/build.sh" vorn-ketra-tsan vk_tests_renderer vk_tests_tools
  (cd "$build" && VK_RENDERER_BINARY="$build/bin/vorn-ketra-tsan" TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
     ctest --output-on-failure -R "BatchRender|RendererSafety.Signals")
fi
