# The vesko executable: a headless host that drives the runtime through its host API.
add_executable(vesko app/main.cpp)
target_link_libraries(vesko PRIVATE vesko_options vesko_core)
