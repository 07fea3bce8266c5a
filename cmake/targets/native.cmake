# The vesko_native object: its function table and system functions, the resource and HTTP
# functions, and the script timers.
vesko_add_library(vesko_native_bindings
  SOURCES
    rt2/script/ResourceLoader.cpp
    rt2/script/Timers.cpp
    rt2/script/bindings/VeskoNativeDevice.cpp
    rt2/script/bindings/VeskoNativeGraphics.cpp
    rt2/script/bindings/VeskoNativeResources.cpp
    rt2/script/bindings/VeskoNativeSystem.cpp
    rt2/script/bindings/VeskoNativeTable.cpp
    rt2/script/bindings/VeskoNativeTimers.cpp
  DEPS
    vesko_graphics
    vesko_page
    vesko_periphery
    vesko_script
    vesko_net
    vesko_core)

vesko_add_tests(vesko_native_tests
  SOURCES
    tests/rt2/script/ResourceFunctionsTest.cpp
    tests/rt2/script/TimersTest.cpp
    tests/rt2/script/VeskoNativeCanvasTest.cpp
    tests/rt2/script/VeskoNativeSystemTest.cpp
  DEPS
    vesko_native_bindings
    vesko_test_script
    vesko_test_net)

# The ExternalInterface bridge lives with the native context in the runtime library; its tests
# drive it from scripts through vesko_native.
vesko_add_tests(vesko_native_bridge_tests
  SOURCES
    tests/rt2/script/ExternalInterfaceTest.cpp
  DEPS
    vesko_native_bindings
    vesko_runtime
    vesko_test_script
    vesko_test_net)

