# The vesko executable: a headless host that drives the runtime through its host API. Its
# --serve option serves a page folder on a loopback port with cpp-httplib.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
add_executable(vesko app/main.cpp)
target_link_libraries(vesko PRIVATE vesko_options vesko_runtime PkgConfig::HTTPLIB Threads::Threads)
