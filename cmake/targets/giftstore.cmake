# The gift store: its records, cells, reward popups, rows, pickers, dialogs and widgets, and
# the requests its screens send to the maker server.
vesko_add_library(vesko_giftstore
  SOURCES
    sdk/giftstore/CountDownViewController.cpp
    sdk/giftstore/GetPropsViewController.cpp
    sdk/giftstore/GiftModels.cpp
    sdk/giftstore/GiftStoreRequests.cpp
    sdk/giftstore/GoodsCell.cpp
    sdk/giftstore/ItemCells.cpp
    sdk/giftstore/PageViewController.cpp
    sdk/giftstore/RecordFields.cpp
    sdk/giftstore/RewardPopups.cpp
    sdk/giftstore/StorePresentation.cpp
    sdk/giftstore/wxdcAddTimeViewController.cpp
    sdk/giftstore/StoreStyle.cpp
  DEPS
    vesko_sdk
    vesko_platform_ui
    vesko_platform)

vesko_add_tests(vesko_giftstore_tests
  SOURCES
    tests/sdk/giftstore/CountDownViewControllerTest.cpp
    tests/sdk/giftstore/GetPropsViewControllerTest.cpp
    tests/sdk/giftstore/GiftModelsTest.cpp
    tests/sdk/giftstore/GiftStoreRequestsTest.cpp
    tests/sdk/giftstore/ItemCellsTest.cpp
    tests/sdk/giftstore/RecordFieldsTest.cpp
    tests/sdk/giftstore/RewardPopupsTest.cpp
    tests/sdk/giftstore/wxdcAddTimeViewControllerTest.cpp
  DEPS
    vesko_giftstore
    vesko_test_sdk
    vesko_test_ui)

if(TARGET vesko_giftstore_tests)
  add_dependencies(vesko_giftstore_tests vesko_bundle_images)
  target_compile_definitions(vesko_giftstore_tests PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
endif()
