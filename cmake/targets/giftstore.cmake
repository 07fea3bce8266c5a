# The gift store: its records, cells, reward popups, rows, pickers, dialogs and widgets, and
# the requests its screens send to the maker server.
vesko_add_library(vesko_giftstore
  SOURCES
    sdk/giftstore/screens/CountDownViewController.cpp
    sdk/giftstore/screens/GetPropsViewController.cpp
    sdk/giftstore/records/GiftModels.cpp
    sdk/giftstore/records/GiftStoreRequests.cpp
    sdk/giftstore/cells/GoodsCell.cpp
    sdk/giftstore/cells/ItemCells.cpp
    sdk/giftstore/screens/PageViewController.cpp
    sdk/giftstore/records/RecordFields.cpp
    sdk/giftstore/screens/RewardPopups.cpp
    sdk/giftstore/screens/StorePresentation.cpp
    sdk/giftstore/screens/wxdcAddTimeViewController.cpp
    sdk/giftstore/records/StoreStyle.cpp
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
    vesko_test_ui
    vesko_test_pictures)

if(TARGET vesko_giftstore_tests)
  add_dependencies(vesko_giftstore_tests vesko_bundle_images)
  target_compile_definitions(vesko_giftstore_tests PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
endif()

# The gift rows, item pickers and the label and progress widgets.
target_sources(vesko_giftstore PRIVATE
  sdk/giftstore/records/GiftRowLooks.cpp
  sdk/giftstore/cells/GroupCell.cpp
  sdk/giftstore/cells/GroupLandseCellTableViewCell.cpp
  sdk/giftstore/cells/HWProgressView.cpp
  sdk/giftstore/records/ItemCandidates.cpp
  sdk/giftstore/screens/ItemPicker.cpp
  sdk/giftstore/cells/JFLabel.cpp
  sdk/giftstore/screens/LimitedGiftPicking.cpp
  sdk/giftstore/cells/LimitedGiftRow.cpp
  sdk/giftstore/cells/LimitedPurchaseRow.cpp
  sdk/giftstore/cells/MZzlbCellLandes.cpp
  sdk/giftstore/cells/PopCell.cpp
  sdk/giftstore/cells/ProductCell.cpp
  sdk/giftstore/records/RemainingTimeText.cpp
  sdk/giftstore/cells/XglbCellTableViewCell.cpp
  sdk/giftstore/cells/XglbItemColl.cpp
  sdk/giftstore/cells/XglbLandesCell.cpp
  sdk/giftstore/screens/XslbAdditemLandes.cpp
  sdk/giftstore/screens/XslbAdditemPopViewController.cpp)

if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE
    tests/sdk/giftstore/GiftWidgetsTest.cpp
    tests/sdk/giftstore/ItemPickerTest.cpp
    tests/sdk/giftstore/LimitedGiftPickingTest.cpp
    tests/sdk/giftstore/LimitedGiftRowTest.cpp
    tests/sdk/giftstore/LimitedPurchaseRowTest.cpp
    tests/sdk/giftstore/SponsorshipCellTest.cpp)
endif()

# The portrait store screen and what the two store screens decide alike.
target_sources(vesko_giftstore PRIVATE
  sdk/giftstore/screens/DiscountGiftBag.cpp
  sdk/giftstore/screens/DiscountGiftBagActions.cpp
  sdk/giftstore/screens/DiscountGiftBagLayout.cpp
  sdk/giftstore/screens/GiftStoreFlows.cpp)

if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE
    tests/sdk/giftstore/DiscountGiftBagFlowTest.cpp
    tests/sdk/giftstore/DiscountGiftBagLayoutTest.cpp
    tests/sdk/giftstore/GiftStoreFlowsTest.cpp)
endif()

# The test screen that opens the portrait store.
target_sources(vesko_giftstore PRIVATE sdk/giftstore/screens/taController.cpp)
if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE tests/sdk/giftstore/taControllerTest.cpp)
endif()

# The landscape gift store screen.
target_sources(vesko_giftstore PRIVATE sdk/giftstore/screens/DiscountGiftLayout.cpp)
if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE
    tests/sdk/giftstore/DiscountGiftLayoutTest.cpp)
endif()

# The cost of the still store laid over captured game frames (built where the store's test
# fixtures are).
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_compositor_bench
    SOURCES
      bench/compositor_bench.cpp
    DEPS
      vesko_giftstore
      vesko_platform_compositor
      vesko_platform_gl
      vesko_test_sdk
      vesko_test_ui
      GTest::gtest)
  if(TARGET vesko_compositor_bench)
    add_dependencies(vesko_compositor_bench vesko_bundle_images)
    target_compile_definitions(vesko_compositor_bench PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
  endif()
endif()
