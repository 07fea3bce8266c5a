#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesko {

// The natives of a worker's global, stored on its hidden native object: the link to the page
// (postToParent, waitReply), timers, the clock, close, script evaluation for importScripts, and
// the image decoder of createImageBitmap. They run on the worker's thread only and touch nothing
// of the page's thread.
void installWorkerNatives(JSContextRef context, JSObjectRef native, const std::string& url,
    const std::string& name, const std::string& userAgent);

// The function the engine calls for a rejection nobody handled: it hands the reason to the
// worker script's onUnhandledRejection.
JSObjectRef workerUnhandledRejectionFunction(JSContextRef context);

// An image file's pixels as RGBA rows, top row first, colours not premultiplied; false when the
// bytes are no image this runtime decodes or the image is larger than a bitmap may be.
bool decodeWorkerImage(
    const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba);

} // namespace vesko
