# Our headless stand-in for the platform's view framework: the view tree, windows and
# controllers, the screen, touches, labels, buttons and alerts. Nothing is rasterised.
vesko_add_library(vesko_platform_ui
  SOURCES
    platform/ui/views/AlertController.cpp
    platform/ui/views/Animation.cpp
    platform/ui/layout/AppWindows.cpp
    platform/ui/text/AttributedString.cpp
    platform/ui/views/Button.cpp
    platform/ui/lists/CollectionView.cpp
    platform/ui/images/Color.cpp
    platform/ui/layout/Constraints.cpp
    platform/ui/views/Control.cpp
    platform/ui/views/EditableText.cpp
    platform/ui/text/Font.cpp
    platform/ui/views/GestureRecognizer.cpp
    platform/ui/images/Image.cpp
    platform/ui/images/StbLibrary.cpp
    platform/ui/views/Keyboard.cpp
    platform/ui/images/ImageFetch.cpp
    platform/ui/views/ImageView.cpp
    platform/ui/views/Label.cpp
    platform/ui/views/Layer.cpp
    platform/ui/layout/LayoutPass.cpp
    platform/ui/views/PlayerViewController.cpp
    platform/ui/views/Responder.cpp
    platform/ui/lists/ReusableCell.cpp
    platform/ui/layout/Screen.cpp
    platform/ui/views/ScrollView.cpp
    platform/ui/layout/StackView.cpp
    platform/ui/lists/TableView.cpp
    platform/ui/views/TextField.cpp
    platform/ui/text/TextMeasure.cpp
    platform/ui/views/Toast.cpp
    platform/ui/views/Touch.cpp
    platform/ui/UiLog.cpp
    platform/ui/views/View.cpp
    platform/ui/views/ViewController.cpp
    platform/ui/ViewDump.cpp
    platform/ui/views/Window.cpp
  DEPS
    vesko_platform
    vesko_platform_net
    vesko_stb_headers)

if(VESKO_BUILD_TESTS)
  # Acting on the headless view tree as a user: taps, finding and reading views, tree dumps
  # against golden files, time until idle.
  add_library(vesko_test_ui STATIC
    tests/support/ui/CountingImageFetcher.cpp
    tests/support/ui/UiDriver.cpp)
  target_link_libraries(vesko_test_ui PUBLIC vesko_options vesko_platform_ui vesko_test_support GTest::gtest)
endif()

vesko_add_tests(vesko_platform_ui_tests
  SOURCES
    tests/platform/ui/AlertTest.cpp
    tests/platform/ui/AnimationTest.cpp
    tests/platform/ui/CollectionViewTest.cpp
    tests/platform/ui/ControllerTest.cpp
    tests/platform/ui/ConstraintsTest.cpp
    tests/platform/ui/ControlsTest.cpp
    tests/platform/ui/FuzzCorpusTest.cpp
    tests/platform/ui/ImageFetchTest.cpp
    tests/platform/ui/ImageTest.cpp
    tests/platform/ui/KeyboardTest.cpp
    tests/platform/ui/LayoutTest.cpp
    tests/platform/ui/ScreenTest.cpp
    tests/platform/ui/ScrollViewTest.cpp
    tests/platform/ui/TableViewTest.cpp
    tests/platform/ui/TapTest.cpp
    tests/platform/ui/TextTest.cpp
    tests/platform/ui/TouchTest.cpp
    tests/platform/ui/ViewDumpTest.cpp
    tests/platform/ui/ViewTreeTest.cpp
    tests/platform/ui/WindowTest.cpp
    tests/fuzz/ui_image/ui_image_fuzz.cpp
  DEPS
    vesko_platform_ui
    vesko_test_net
    vesko_test_ui)

# The bundle's placeholder pictures, generated under the names the screens load (flat colours
# of the right sizes). Tests point the bundle at this folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VESKO_BUNDLE_IMAGES_DIR ${CMAKE_BINARY_DIR}/bundle)
add_custom_command(
  OUTPUT ${VESKO_BUNDLE_IMAGES_DIR}/.stamp
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_placeholder_images.py
          ${PROJECT_SOURCE_DIR}/tools/placeholder_images/manifest.txt ${VESKO_BUNDLE_IMAGES_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_placeholder_images.py
          ${PROJECT_SOURCE_DIR}/tools/placeholder_images/manifest.txt
  COMMENT "Generating the bundle's placeholder pictures"
  VERBATIM)
add_custom_target(vesko_bundle_images ALL DEPENDS ${VESKO_BUNDLE_IMAGES_DIR}/.stamp)

if(TARGET vesko_platform_ui_tests)
  add_dependencies(vesko_platform_ui_tests vesko_bundle_images)
  target_compile_definitions(vesko_platform_ui_tests PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
endif()

vesko_add_bench(vesko_platform_ui_bench
  SOURCES
    bench/ui_bench.cpp
  DEPS
    vesko_platform_ui)
