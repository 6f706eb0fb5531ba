# The whole program: start-up to the window and to the first sound, and peak memory while
# playing. Needs the sonodrive executable and a sound server (scripts/with-sound-server).
blendwave_bench(app_startup Qt6::Core)
target_compile_definitions(app_startup PRIVATE BLENDWAVE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(app_startup sonodrive)

# The whole program's CPU time idle, playing and crossfading, beside mpv and Audacious.
blendwave_bench(tick_floor Qt6::Widgets)
blendwave_bench(app_cpu Qt6::Core)
target_compile_definitions(app_cpu PRIVATE BLENDWAVE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(app_cpu sonodrive tick_floor)
