# Our headless stand-in for the platform's view framework: the view tree, windows and
# controllers, the screen, touches, labels, buttons and alerts. Nothing is rasterised.
vesko_add_library(vesko_platform_ui
  SOURCES
    platform/ui/AlertController.cpp
    platform/ui/AppWindows.cpp
    platform/ui/AttributedString.cpp
    platform/ui/Button.cpp
    platform/ui/Label.cpp
    platform/ui/LayoutPass.cpp
    platform/ui/Responder.cpp
    platform/ui/Screen.cpp
    platform/ui/TextMeasure.cpp
    platform/ui/Touch.cpp
    platform/ui/UiLog.cpp
    platform/ui/View.cpp
    platform/ui/ViewController.cpp
    platform/ui/Window.cpp
  DEPS
    vesko_platform)

vesko_add_tests(vesko_platform_ui_tests
  SOURCES
    tests/platform/ui/AlertTest.cpp
    tests/platform/ui/LayoutTest.cpp
    tests/platform/ui/ScreenTest.cpp
    tests/platform/ui/TextTest.cpp
    tests/platform/ui/TouchTest.cpp
    tests/platform/ui/ViewTreeTest.cpp
    tests/platform/ui/WindowTest.cpp
  DEPS
    vesko_platform_ui)
