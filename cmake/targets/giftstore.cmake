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
    vesko_test_ui
    vesko_test_pictures)

if(TARGET vesko_giftstore_tests)
  add_dependencies(vesko_giftstore_tests vesko_bundle_images)
  target_compile_definitions(vesko_giftstore_tests PRIVATE VESKO_BUNDLE_IMAGES_DIR="${VESKO_BUNDLE_IMAGES_DIR}")
endif()

# The gift rows, item pickers and the label and progress widgets.
target_sources(vesko_giftstore PRIVATE
  sdk/giftstore/GiftRowLooks.cpp
  sdk/giftstore/GroupCell.cpp
  sdk/giftstore/GroupLandseCellTableViewCell.cpp
  sdk/giftstore/HWProgressView.cpp
  sdk/giftstore/ItemCandidates.cpp
  sdk/giftstore/ItemPicker.cpp
  sdk/giftstore/JFLabel.cpp
  sdk/giftstore/LimitedGiftPicking.cpp
  sdk/giftstore/LimitedGiftRow.cpp
  sdk/giftstore/LimitedPurchaseRow.cpp
  sdk/giftstore/MZzlbCellLandes.cpp
  sdk/giftstore/PopCell.cpp
  sdk/giftstore/ProductCell.cpp
  sdk/giftstore/RemainingTimeText.cpp
  sdk/giftstore/XglbCellTableViewCell.cpp
  sdk/giftstore/XglbItemColl.cpp
  sdk/giftstore/XglbLandesCell.cpp
  sdk/giftstore/XslbAdditemLandes.cpp
  sdk/giftstore/XslbAdditemPopViewController.cpp)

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
  sdk/giftstore/DiscountGiftBag.cpp
  sdk/giftstore/DiscountGiftBagActions.cpp
  sdk/giftstore/DiscountGiftBagLayout.cpp
  sdk/giftstore/GiftStoreFlows.cpp)

if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE
    tests/sdk/giftstore/DiscountGiftBagFlowTest.cpp
    tests/sdk/giftstore/DiscountGiftBagLayoutTest.cpp
    tests/sdk/giftstore/GiftStoreFlowsTest.cpp)
endif()

# The test screen that opens the portrait store.
target_sources(vesko_giftstore PRIVATE sdk/giftstore/taController.cpp)
if(TARGET vesko_giftstore_tests)
  target_sources(vesko_giftstore_tests PRIVATE tests/sdk/giftstore/taControllerTest.cpp)
endif()

# The landscape gift store screen.
target_sources(vesko_giftstore PRIVATE sdk/giftstore/DiscountGiftLayout.cpp)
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
