set(bench_defs ${agent_defs} FAKESDK_PATH="$<TARGET_FILE:fakehcnetsdk>")
mon_add_gtest(NAME bench_logic_test SOURCES logic_test.cpp LIBS benchcore Qt6::Test QT)
target_compile_definitions(bench_logic_test PRIVATE ${bench_defs})
add_dependencies(bench_logic_test fakeproto noexports fakehcnetsdk)
