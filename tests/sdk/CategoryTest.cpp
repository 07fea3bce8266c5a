#include <gtest/gtest.h>

#include "sdk/Category/NSStringURLEncodeing.h"
#include "sdk/Category/UIColorAddition.h"

TEST(SdkCategory, Placeholder) { }
