# Library benchmarks: folder scan and fill, playlist import, select-unplayed, removal.
if(benchmark_FOUND)
  blendwave_bench(library_bench blendwave_library benchmark::benchmark)
endif()
