#include "platform/gl/GLApi.h"

namespace platform {

GLApi glApi;

} // namespace platform
