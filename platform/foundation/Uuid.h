#pragma once

#include <string>

namespace platform {

// A new random (version 4) UUID as upper-case hexadecimal text in the 8-4-4-4-12 form.
std::string makeUuidString();

// The device's identifier for this app's vendor. This platform keeps no vendor registry, so
// it is a random UUID made once per process: callers that must keep an id across launches
// store it themselves, as they would on a device after a reinstall.
std::string vendorIdentifier();

} // namespace platform
