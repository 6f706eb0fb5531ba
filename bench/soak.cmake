# Long runs (not run by CI): a render of a long list on virtual time, with memory sampled.
blendwave_bench(soak blendwave_render)
