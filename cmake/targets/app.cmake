# The app shell (vesko_app: the application delegate, its view controller, the game's bridge,
# the account login screen, the shell's settings) and the vesko executable, its entry point.
# The executable's --serve option serves a page folder on a loopback port with cpp-httplib.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

vesko_add_library(vesko_app
  SOURCES
    app/AppDelegate.cpp
    app/AppDelegateBridge.cpp
    app/AppDelegateHostObjects.cpp
    app/AppShellSettings.cpp
    app/DesktopWindow.cpp
    app/DesktopWindowX11.cpp
    app/RunnerCompare.cpp
    app/RunPaths.cpp
    app/RunReport.cpp
    app/ApplicationMain.cpp
    app/Login.cpp
    app/ViewController.cpp
  DEPS
    vesko_pavilion
    vesko_giftstore
    vesko_sdk
    vesko_runtime
    vesko_platform_compositor
    vesko_platform_channel
    vesko_platform_ui
    vesko_platform)

# The runner (app/main.cpp). In a release build it is a shared object, libvesko_runner.so, that
# the vesko executable (app/Launcher.cpp) opens privately: its libraries stay out of the global
# symbol scope, which makes every later library load (the GL driver's, libcurl's) quicker. The
# sanitizer builds link it into the executable, as their runtimes want.
if(VESKO_SANITIZE OR VESKO_TSAN)
  add_executable(vesko app/main.cpp app/RunnerMain.cpp app/RunnerPackage.cpp)
  target_link_libraries(vesko PRIVATE vesko_options vesko_app PkgConfig::HTTPLIB Threads::Threads)
else()
  add_library(vesko_runner SHARED app/main.cpp app/RunnerPackage.cpp)
  target_link_libraries(vesko_runner PRIVATE vesko_options vesko_app PkgConfig::HTTPLIB Threads::Threads)
  # Only the entry point is exported: every other symbol binds inside the object.
  target_link_options(vesko_runner PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/app/runner.map")
  set_target_properties(vesko_runner PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/app/runner.map)
  # The build tree's copy gets the installed copy's run path ($ORIGIN, below) rather than CMake's
  # placeholder for it, a row of empty entries that the loader reads as the working directory
  # (libraries would be looked for, and taken, from wherever the runner is started).
  set_target_properties(vesko_runner PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  add_executable(vesko app/Launcher.cpp)
  target_link_libraries(vesko PRIVATE vesko_options ${CMAKE_DL_LIBS})
  # Only the C library: the C++ runtime the compiler adds is not used here.
  target_link_options(vesko PRIVATE "LINKER:--as-needed")
  add_dependencies(vesko vesko_runner)
endif()
# The runner finds its pictures in the folder "bundle" beside it, or installed in
# share/vesko/bundle beside its bin folder (platform/foundation/Bundle.cpp).
add_dependencies(vesko vesko_bundle_images)

# Installed: bin/vesko; the runner's library in lib/vesko, where the executable looks for it
# (app/Launcher.cpp) and whose folder is the library's own run path ($ORIGIN) for any library put
# beside it; the pictures, the examples and the documents in share/. Every path is relative to the
# prefix, so a copy unpacked anywhere runs.
include(GNUInstallDirs)
install(TARGETS vesko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vesko_runner)
  set_target_properties(vesko_runner PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS vesko_runner LIBRARY DESTINATION lib/vesko)
endif()
install(DIRECTORY ${VESKO_BUNDLE_IMAGES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesko/bundle PATTERN .stamp EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesko/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/INPUT.md ${PROJECT_SOURCE_DIR}/docs/WINDOW.md
              ${PROJECT_SOURCE_DIR}/docs/run-report.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesko)

# Packages of the installed tree: `cpack -G DEB` and `cpack -G TGZ` in the build folder (see
# scripts/package.sh). The .deb names the Debian libraries it needs, found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME vesko)
set(CPACK_PACKAGE_VENDOR "the Vesko developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs HTML5 games outside a browser, headless or in a window")
set(CPACK_PACKAGE_CONTACT "vesko@localhost")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the runner opens at run time, which dpkg-shlibdeps cannot see: libcurl carries every
# request (a served folder's pages too) and Mesa's EGL and drivers draw; the sound, the media
# decoders and the fonts come with a normal install; the desktop window's libraries only as
# asked. The media libraries' names follow the versions this tree was built against.
set(_vesko_libav_packages "")
foreach(_module IN ITEMS libavcodec libavformat libavutil libswresample libswscale)
  string(REGEX MATCH "^[0-9]+" _major "${FFMPEG_${_module}_VERSION}")
  if(_major)
    list(APPEND _vesko_libav_packages "${_module}${_major}")
  endif()
endforeach()
list(JOIN _vesko_libav_packages ", " _vesko_libav_packages)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libopenal1, ${_vesko_libav_packages}, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0, libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_PACKAGE_FILE_NAME "vesko-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)

# The shell in process (against the fake maker server, the channel stand-in and pages on a
# local server), and the runner run as a program.
vesko_add_tests(vesko_app_tests
  SOURCES
    tests/app/AppDelegateTest.cpp
    tests/app/AppShellFixture.cpp
    tests/app/BridgeTest.cpp
    tests/app/LoginTest.cpp
    tests/app/RunnerChecksTest.cpp
    tests/rt2/core/FileTestSupport.cpp
    tests/app/RunnerTest.cpp
    tests/app/RunnerWorkerLoadTest.cpp
    tests/app/RunnerResultsTest.cpp
    tests/app/WindowTest.cpp
  DEPS
    PkgConfig::MINIZIP
    vesko_app
    vesko_test_sdk
    vesko_test_ui
    vesko_test_net
    vesko_test_media)
if(TARGET vesko_app_tests)
  add_dependencies(vesko_app_tests vesko)
  target_compile_definitions(vesko_app_tests PRIVATE VESKO_RUNNER_PATH="$<TARGET_FILE:vesko>")
  # The built tree packed into the tarball users unpack (cpack, with the package configuration
  # above), unpacked into a folder of its own and the hello example run from there, away from the
  # build tree. It packs a whole Debug runner, which takes tens of seconds (see the script).
  add_test(NAME app.installed_runner
           COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/app/installed_runner_test.py ${PROJECT_BINARY_DIR})
  set_tests_properties(app.installed_runner PROPERTIES ENVIRONMENT "${VESKO_TEST_ENV}" TIMEOUT 600)
endif()

# A frame in the desktop window (under Xvfb) against the same frame headless, in the runner's
# CPU time.
vesko_add_bench(vesko_window_bench
  SOURCES
    bench/window_bench.cpp)
if(TARGET vesko_window_bench)
  add_dependencies(vesko_window_bench vesko)
  target_compile_definitions(vesko_window_bench PRIVATE VESKO_RUNNER="$<TARGET_FILE:vesko>")
endif()
