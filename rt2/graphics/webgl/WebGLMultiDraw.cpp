// WEBGL_multi_draw (https://registry.khronos.org/webgl/extensions/WEBGL_multi_draw/): a list of
// draws in one call. The driver has no instanced multi-draw and no gl_DrawID, so the context
// draws them one by one, and a vertex shader's gl_DrawID is a uniform of the context's own
// (withDrawIdUniform) that it sets before each of them.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

// Copies drawcount entries from list.offset onward into entries, first checking they lie within
// list.size. Example: size 10, offset 8, drawcount 3 fails because 8 > 7; offset 7 passes and
// copies entries 7 to 9.
bool WebGLRenderingContext::multiDrawEntries(
    const char* call, const DrawList& list, GLsizei drawcount, std::vector<int32_t>& entries)
{
    // The IDL's unsigned long long: NaN and the infinities are 0, a negative number wraps to
    // one past any list's end.
    double offset = std::isfinite(list.offset) ? std::trunc(list.offset) : 0.0;
    if (offset < 0)
        offset = std::ldexp(1.0, 64) + offset;
    // Computed in double, so size 2 with drawcount 5 gives -3 and every offset fails.
    if (offset > static_cast<double>(list.size) - drawcount) {
        reportError(call, GL_INVALID_OPERATION, "the draws reach past the end of a list");
        return false;
    }
    // A copy: the list may be a view of memory that another thread shares and writes, and the
    // draws must be those that were checked.
    if (list.data)
        entries.assign(
            list.data + static_cast<size_t>(offset), list.data + static_cast<size_t>(offset) + drawcount);
    return true;
}

// Sets the uniform the current program reserves for gl_DrawID. It does nothing when no program is
// current or the program has no such uniform (location -1).
void WebGLRenderingContext::setDrawId(GLsizei index)
{
    const GLint location = m_currentProgram ? m_currentProgram->drawIdLocation() : -1;
    if (location >= 0)
        GLState::uniform1i(location, index);
}

// The order is begin, the drawcount sign, list bounds, an empty draw list, mode, the per-draw
// values, then the whole-draw checks. Only when every check passes does it issue one GL draw per
// entry.
void WebGLRenderingContext::multiDrawArrays(
    GLenum mode, DrawList firstList, DrawList countList, const DrawList* instanceList, GLsizei drawcount)
{
    const char* call = instanceList ? "multiDrawArraysInstancedWEBGL" : "multiDrawArraysWEBGL";
    if (!begin())
        return;
    if (drawcount < 0) {
        reportError(call, GL_INVALID_VALUE, "drawcount < 0");
        return;
    }
    std::vector<int32_t> firstEntries, countEntries, instanceEntries;
    // drawcount == 0 is tested last, so list bounds are still checked and reported for an empty
    // draw list.
    if (!multiDrawEntries(call, firstList, drawcount, firstEntries)
        || !multiDrawEntries(call, countList, drawcount, countEntries)
        || (instanceList && !multiDrawEntries(call, *instanceList, drawcount, instanceEntries))
        || drawcount == 0)
        return;
    const int32_t* firsts = firstEntries.data();
    const int32_t* counts = countEntries.data();
    const int32_t* instances = instanceList ? instanceEntries.data() : nullptr;
    // GLenum is unsigned and the primitive modes run from GL_POINTS (0) to GL_TRIANGLE_FAN (6), so
    // one upper bound covers the whole range.
    if (mode > GL_TRIANGLE_FAN) {
        reportError(call, GL_INVALID_ENUM, "invalid mode");
        return;
    }
    // The attributes must hold the vertices and instances of every draw that reads any.
    int64_t vertices = 0;
    int64_t instanceCount = 0;
    for (GLsizei i = 0; i < drawcount; ++i) {
        const int32_t drawInstances = instances ? instances[i] : 1;
        if (firsts[i] < 0 || counts[i] < 0 || drawInstances < 0) {
            reportError(call, GL_INVALID_VALUE, "first, count or instance count < 0");
            return;
        }
        // Draws with no vertices or no instances read no attributes and are left out. Example:
        // first 5, count 10 needs 15 vertices, while first 100, count 0 adds nothing.
        if (counts[i] > 0 && drawInstances > 0) {
            vertices = std::max(vertices, int64_t(firsts[i]) + counts[i]);
            instanceCount = std::max<int64_t>(instanceCount, drawInstances);
        }
    }
    if (!checkFramebufferComplete(call) || !checkDraw(call, vertices, instanceCount)
        || !checkFeedbackLoop(call) || (instances && !checkDivisors(call)))
        return;
    // Both scopes live until return, so they cover every draw in the loop.
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    bindBlackForIncomplete();
    for (GLsizei i = 0; i < drawcount; ++i) {
        // The draw id is set before each draw so the shader sees that draw's index.
        setDrawId(i);
        if (instances) {
            // The instanced path calls GL directly, then GLState::afterDraw; the plain path goes
            // through GLState::drawArrays.
            platform::glApi.drawArraysInstanced(mode, firsts[i], counts[i], instances[i]);
            GLState::afterDraw();
        } else {
            GLState::drawArrays(mode, firsts[i], counts[i]);
        }
    }
    // After several draws the uniform is put back to 0; with a single draw it is already 0.
    if (drawcount > 1)
        setDrawId(0);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    markFrameIfOnScreen();
}

// Same sequence as multiDrawArrays. checkElements returns the largest index a draw reads, -1 when
// the draw reads none, and less than -1 when it has failed.
void WebGLRenderingContext::multiDrawElements(GLenum mode, DrawList countList, GLenum type,
    DrawList offsetList, const DrawList* instanceList, GLsizei drawcount)
{
    const char* call = instanceList ? "multiDrawElementsInstancedWEBGL" : "multiDrawElementsWEBGL";
    if (!begin())
        return;
    if (drawcount < 0) {
        reportError(call, GL_INVALID_VALUE, "drawcount < 0");
        return;
    }
    std::vector<int32_t> countEntries, offsetEntries, instanceEntries;
    if (!multiDrawEntries(call, countList, drawcount, countEntries)
        || !multiDrawEntries(call, offsetList, drawcount, offsetEntries)
        || (instanceList && !multiDrawEntries(call, *instanceList, drawcount, instanceEntries))
        || drawcount == 0)
        return;
    const int32_t* counts = countEntries.data();
    const int32_t* offsets = offsetEntries.data();
    const int32_t* instances = instanceList ? instanceEntries.data() : nullptr;
    // Starting at -1 makes largest + 1 equal to 0 vertices when no draw reads any; a largest index
    // of 41 gives 42.
    int64_t largest = -1;
    int64_t instanceCount = 0;
    for (GLsizei i = 0; i < drawcount; ++i) {
        const int32_t drawInstances = instances ? instances[i] : 1;
        if (drawInstances < 0) {
            reportError(call, GL_INVALID_VALUE, "instance count < 0");
            return;
        }
        const int64_t drawLargest = checkElements(call, mode, counts[i], type, offsets[i]);
        if (drawLargest < -1)
            return;
        if (drawLargest >= 0 && drawInstances > 0) {
            largest = std::max(largest, drawLargest);
            instanceCount = std::max<int64_t>(instanceCount, drawInstances);
        }
    }
    if (!checkFramebufferComplete(call) || !checkDraw(call, largest + 1, instanceCount, !m_robustAccess)
        || !checkFeedbackLoop(call) || (instances && !checkDivisors(call)))
        return;
    DivisorScope divisors(m_vertexAttribs, m_divisorsSet);
    RgbFloatAlphaScope alpha(*this);
    bindBlackForIncomplete();
    // The image cache serves only non-instanced draws. It is looked up once before the loop;
    // without one, drawing goes through GLState.
    ImageCache* cache = instances ? nullptr : WebGLHost::currentImageCache();
    for (GLsizei i = 0; i < drawcount; ++i) {
        setDrawId(i);
        // Each offset is a byte offset into the bound element buffer, passed in GL's pointer
        // argument.
        const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offsets[i]));
        if (instances) {
            platform::glApi.drawElementsInstanced(mode, counts[i], type, pointer, instances[i]);
            GLState::afterDraw();
        } else if (cache) {
            cache->drawElements(mode, counts[i], type, pointer);
        } else {
            GLState::drawElements(mode, counts[i], type, pointer);
        }
    }
    if (drawcount > 1)
        setDrawId(0);
    if (!m_blackUnits.empty())
        restoreBlackUnits();
    markFrameIfOnScreen();
}

} // namespace vesko
