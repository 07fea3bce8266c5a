# The vesko_native object: its function table and system functions, the resource and HTTP
# functions, and the script timers.
vesko_add_library(vesko_native_bindings
  SOURCES
    rt2/script/native/ResourceLoader.cpp
    rt2/script/native/Timers.cpp
    rt2/script/bindings/native/VeskoNativeDevice.cpp
    rt2/script/bindings/native/VeskoNativeGraphics.cpp
    rt2/script/bindings/native/VeskoNativeResources.cpp
    rt2/script/bindings/native/VeskoNativeSystem.cpp
    rt2/script/bindings/native/VeskoNativeTable.cpp
    rt2/script/bindings/native/VeskoNativeTimers.cpp
  DEPS
    vesko_graphics
    vesko_page
    vesko_periphery
    vesko_script
    vesko_net
    vesko_core)

vesko_add_tests(vesko_native_tests
  SOURCES
    tests/rt2/script/native/ResourceFunctionsTest.cpp
    tests/rt2/script/native/TimersTest.cpp
    tests/rt2/script/bindings/native/VeskoNativeCanvasTest.cpp
    tests/rt2/script/bindings/native/VeskoNativeSystemTest.cpp
  DEPS
    vesko_native_bindings
    vesko_test_script
    vesko_test_net)

