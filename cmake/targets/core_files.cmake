# Runtime core, files part: the task system, file utilities, platform file operations,
# device information and zip packages. Adds to the core library defined in core.cmake. minizip is
# opened with dlopen on first use (ZipFile.cpp), not linked, so that loose-file games never load it.
target_sources(vesko_core PRIVATE
  rt2/core/AsyncTaskLane.cpp
  rt2/core/AsyncTaskSystem.cpp
  rt2/core/FileUtils.cpp
  rt2/core/PackageList.cpp
  rt2/core/Rc4.cpp
  rt2/core/SysDevice.cpp
  rt2/core/SysFile.cpp
  rt2/core/ZipFile.cpp
  rt2/core/ZipMemoryStream.cpp)
# The device queries read the screen's orientation from the view stand-in.
target_link_libraries(vesko_core PUBLIC vesko_platform_ui)

if(TARGET vesko_core_tests)
  # The tests write archives with minizip; the runtime opens it on first use (ZipFile.cpp).
  target_link_libraries(vesko_core_tests PRIVATE PkgConfig::MINIZIP)
  target_sources(vesko_core_tests PRIVATE
    tests/rt2/core/AsyncTaskLaneTest.cpp
    tests/rt2/core/AsyncTaskSystemTest.cpp
    tests/rt2/core/FileTestSupport.cpp
    tests/rt2/core/FileUtilsTest.cpp
    tests/rt2/core/SysDeviceTest.cpp
    tests/rt2/core/ZipFileTest.cpp)
endif()

vesko_add_bench(vesko_core_files_bench
  SOURCES
    bench/core_files_bench.cpp
    tests/rt2/core/FileTestSupport.cpp
  DEPS
    vesko_core
    PkgConfig::MINIZIP)
