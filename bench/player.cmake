# Player benchmarks: the cost of one main-timer tick and of a random pick in a long list.
blendwave_bench(player_tick blendwave_player)
blendwave_bench(player_random_pick blendwave_player)
