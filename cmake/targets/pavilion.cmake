# The resource pavilion: its portrait and landscape screens, their layouts, cells and records,
# the resource-gift, turntable and privilege tabs, the prize-probability dialog and the
# countdown helper.
vesko_add_library(vesko_pavilion
  SOURCES
    sdk/pavilion/HCCountdown.cpp
    sdk/pavilion/PavilionScreen.cpp
    sdk/pavilion/PavilionStyle.cpp
    sdk/pavilion/PortraitLayout.cpp
    sdk/pavilion/PrizeProbabilityDialog.cpp
    sdk/pavilion/ResourceGiftCells.cpp
    sdk/pavilion/ResourcePavilion.cpp
    sdk/pavilion/ResourcePavilionView.cpp
    sdk/pavilion/SuperTurntable.cpp
    sdk/pavilion/TurntableWheel.cpp
    sdk/pavilion/WelfareTurntable.cpp
    sdk/pavilion/ZygLeftModel.cpp
    sdk/pavilion/ZztqCell.cpp
    sdk/pavilion/ZztqModel.cpp
  DEPS
    vesko_giftstore
    vesko_sdk
    vesko_platform_ui
    vesko_platform)

vesko_add_tests(vesko_pavilion_tests
  SOURCES
    tests/sdk/pavilion/HCCountdownTest.cpp
    tests/sdk/pavilion/PavilionLayoutGoldenTest.cpp
    tests/sdk/pavilion/PortraitLayoutTest.cpp
    tests/sdk/pavilion/PrivilegesTabTest.cpp
    tests/sdk/pavilion/ResourceGiftCellsTest.cpp
    tests/sdk/pavilion/ResourceGiftTabTest.cpp
    tests/sdk/pavilion/ResourcePavilionTest.cpp
    tests/sdk/pavilion/TurntablesTest.cpp
    tests/sdk/pavilion/TurntableWheelTest.cpp
  DEPS
    vesko_pavilion
    vesko_test_sdk
    vesko_test_ui
    vesko_test_pictures)

if(TARGET vesko_pavilion_tests)
  add_dependencies(vesko_pavilion_tests vesko_bundle_images)
  target_compile_definitions(vesko_pavilion_tests PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
endif()
