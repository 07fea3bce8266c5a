#pragma once

#include <rapidjson/document.h>
#include <string>

namespace vesko {

// What the runtime tells scripts about the device (the system information of the script
// API). Values come from the platform's device settings and from what the root view
// recorded when it laid out.

std::string sys_getDeviceBrand(); // "Apple"
std::string sys_getDeviceModel(); // the hardware machine name, as "iPhone10,4"
std::string sys_getPlatformName(); // "ios"
std::string sys_getSystemName(); // system name, a space, system version: "iOS 16.7"

// 3 when the status bar is in landscape left, 1 in landscape right, 0 otherwise (portrait
// upside down too). Main thread.
int sys_getScreenOrientation();

// The screen in points in portrait terms and the notch, as the root view recorded them at
// its last layout. Before that: the device's portrait screen size and no cutout.
double sys_getPhysicalScreenWidth();
double sys_getPhysicalScreenHeight();
bool sys_hasCutout();
double sys_getCutoutWidth(); // always 0
double sys_getCutoutHeight(); // the safe-area inset on the notch side, in points

// Called by the root view's screen adapter when it lays out (main thread).
void sys_recordScreenLayout(double portraitWidth, double portraitHeight, bool hasCutout, double cutoutHeight);
// Whether the adapter recorded the layout yet; forgetting it is for test isolation.
bool sys_hasScreenLayout();
void sys_forgetScreenLayout();

// Adds the member "idfv": the vendor identifier, a UUID text fixed for the process.
void sys_addIdfv(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);

} // namespace vesko
