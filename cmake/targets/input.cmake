# Touch, sensors and text input: the touch system, the sensors over the motion stand-ins, the
# text input with its edit boxes and keyboard bar, and the text input's script class.
vesko_add_library(vesko_input
  SOURCES
    rt2/iOS/input/KeyboardFrame.cpp
    rt2/iOS/input/VeskoInputBoxIOS.cpp
    rt2/iOS/input/VeskoInputEditDelegate.cpp
    rt2/iOS/input/VeskoMultiLineEdit.cpp
    rt2/iOS/input/VeskoSensorReceiver.cpp
    rt2/iOS/input/VeskoSingleLineEdit.cpp
    rt2/iOS/input/VeskoWXKeyboard.cpp
    rt2/input/InputBoxImp.cpp
    rt2/input/Sensors.cpp
    rt2/input/TextInput.cpp
    rt2/input/TextInputConfig.cpp
    rt2/input/TouchSystem.cpp
    rt2/script/bindings/input/TextInputBinding.cpp
  DEPS
    vesko_script
    vesko_periphery
    vesko_gl
    vesko_platform_motion
    vesko_platform_ui
    vesko_core
    vesko_platform)

vesko_add_tests(vesko_input_tests
  SOURCES
    tests/rt2/input/SensorsTest.cpp
    tests/rt2/input/TextInputTest.cpp
    tests/rt2/input/TouchSystemTest.cpp
  DEPS
    vesko_input
    vesko_test_script
    vesko_test_pictures)

# Ten moving touches per frame against an empty frame, in a running runtime (built where the
# runtime fixture is).
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_input_bench
    SOURCES
      bench/input_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net)
endif()
