# Our stand-ins for the device's motion and compass hardware: the motion manager and the
# location manager's headings, over readings and availability that tests or a host set.
vesko_add_library(vesko_platform_motion
  SOURCES
    platform/motion/LocationManager.cpp
    platform/motion/MotionHardware.cpp
    platform/motion/MotionManager.cpp
  DEPS
    vesko_platform)
