// WebGL 2's query objects, sync objects and transform feedback.
//
// A query's result is available to scripts only after they returned to the event loop
// (https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.12): the built-in script holds the
// availability back until then; here GL answers.

#include <cmath>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"

namespace vesko {

namespace {

// The value the script getters here return when a call is refused or fails.
ScriptValue nullValue()
{
    return ScriptValue::fromObject(nullptr);
}

constexpr GLenum kTimeElapsed = 0x88BF; // TIME_ELAPSED_EXT
constexpr GLenum kTimestamp = 0x8E28; // TIMESTAMP_EXT
constexpr GLenum kQueryCounterBits = 0x8864; // QUERY_COUNTER_BITS_EXT

// Matches both timer targets whether or not the extension is on. getQuery checks the extension
// before using this, and a stored query target is a timer target only if beginQuery or
// queryCounter accepted it.
bool isTimerTarget(GLenum target)
{
    return target == kTimeElapsed || target == kTimestamp;
}

} // namespace

// The slot of a query target, -1 for another value (TIME_ELAPSED_EXT only with
// EXT_disjoint_timer_query_webgl2 enabled).
int WebGL2RenderingContext::queryTargetIndex(GLenum target) const
{
    // Each slot indexes m_activeQueries, so one query per target can be active. For example,
    // TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN always maps to slot 2, while TIME_ELAPSED_EXT maps to
    // slot 3 only while the extension is on and is otherwise rejected like any unknown enum.
    switch (target) {
    case GL_ANY_SAMPLES_PASSED:
        return 0;
    case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
        return 1;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
        return 2;
    case kTimeElapsed:
        return extensionEnabled(WebGLExtensionRegistry::kDisjointTimerQueryWebGL2) ? 3 : -1;
    default:
        return -1;
    }
}

// ---- Queries ----

ObjectRef<WebGLQuery> WebGL2RenderingContext::createQuery()
{
    // A query of either kind is a GL query name the context owns.
    return createQueryEXT();
}

void WebGL2RenderingContext::deleteQuery(WebGLQuery* query)
{
    // A null query returns silently, before checkOwner sees it.
    if (!begin() || !query || !checkOwner("deleteQuery", query))
        return;
    // Every slot holding this query is cleared and the query is ended in GL under the target it
    // began with, so the record never points at a deleted query and a later beginQuery on that
    // target is not refused.
    for (auto& active : m_activeQueries) {
        if (active.get() == query) {
            // GL ends an active query that is deleted; so does the record.
            platform::glApi.endQuery(query->target());
            active = nullptr;
        }
    }
    const GLuint name = query->name();
    if (name)
        platform::glApi.deleteQueries(1, &name);
    // With its name at 0, beginQuery, queryCounter and getQueryParameter refuse the query, and its
    // destructor deletes nothing again.
    query->setName(0);
}

bool WebGL2RenderingContext::isQuery(WebGLQuery* query)
{
    // The same test as the timer query extension's.
    return isQueryEXT(query);
}

void WebGL2RenderingContext::beginQuery(GLenum target, WebGLQuery* query)
{
    if (!begin() || !checkOwner("beginQuery", query))
        return;
    // The target is checked before the query, so an unknown target reports INVALID_ENUM even when
    // the query is null or deleted.
    const int slot = queryTargetIndex(target);
    if (slot < 0) {
        reportError("beginQuery", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!query || !query->name()) {
        reportError("beginQuery", GL_INVALID_OPERATION, "no query or query deleted");
        return;
    }
    // The two sample queries share one slot in GL: only one of them runs at a time.
    const bool samples = slot < 2;
    // For the sample queries, 1 - slot is the other sample slot. With ANY_SAMPLES_PASSED active in
    // slot 0, beginning ANY_SAMPLES_PASSED_CONSERVATIVE (slot 1) finds slot 0 set and is refused.
    // Other targets test only their own slot.
    if (m_activeQueries[slot] || (samples && m_activeQueries[1 - slot])) {
        reportError("beginQuery", GL_INVALID_OPERATION, "a query of the target is active");
        return;
    }
    // One query cannot run under two targets at once, so any slot holding it blocks the call.
    for (const auto& active : m_activeQueries) {
        if (active.get() == query) {
            reportError("beginQuery", GL_INVALID_OPERATION, "query is active");
            return;
        }
    }
    // Target 0 means never used. After the first begin or queryCounter the target is fixed, so a
    // query used for ANY_SAMPLES_PASSED cannot later time TIME_ELAPSED_EXT.
    if (query->target() && query->target() != target) {
        reportError("beginQuery", GL_INVALID_OPERATION, "query serves another target");
        return;
    }
    // endQuery, deleteQuery and getQuery rely on the slot to know which query is running.
    query->setTarget(target);
    m_activeQueries[slot].reset(query);
    platform::glApi.beginQuery(target, query->name());
}

void WebGL2RenderingContext::endQuery(GLenum target)
{
    if (!begin())
        return;
    // endQuery takes no query object; the target's slot tells which one is running.
    const int slot = queryTargetIndex(target);
    if (slot < 0) {
        reportError("endQuery", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!m_activeQueries[slot]) {
        reportError("endQuery", GL_INVALID_OPERATION, "no query of the target is active");
        return;
    }
    // Clearing the slot lets getQueryParameter read the query and lets beginQuery start it again.
    m_activeQueries[slot] = nullptr;
    platform::glApi.endQuery(target);
}

ScriptValue WebGL2RenderingContext::getQuery(GLenum target, GLenum pname)
{
    if (!begin())
        return nullValue();
    // Timer targets are handled first because TIMESTAMP_EXT has no slot and QUERY_COUNTER_BITS_EXT
    // is valid only for timer targets. Any other combination falls through to the slot check
    // below.
    const bool timers = extensionEnabled(WebGLExtensionRegistry::kDisjointTimerQueryWebGL2);
    if (timers && isTimerTarget(target)) {
        // A timestamp query ends when it starts: it is never current.
        if (pname == GL_CURRENT_QUERY)
            return ScriptValue::fromObject(target == kTimestamp ? nullptr : m_activeQueries[3].get());
        if (pname == kQueryCounterBits) {
            GLint bits = 0;
            platform::glApi.getQueryiv(target, pname, &bits);
            return ScriptValue::fromNumber(bits);
        }
    }
    // Only CURRENT_QUERY passes here. TIMESTAMP_EXT, or a timer target with the extension off, has
    // slot -1, so both end in INVALID_ENUM.
    const int slot = queryTargetIndex(target);
    if (slot < 0 || pname != GL_CURRENT_QUERY) {
        reportError("getQuery", GL_INVALID_ENUM, "invalid target or parameter name");
        return nullValue();
    }
    return ScriptValue::fromObject(m_activeQueries[slot].get());
}

// EXT_disjoint_timer_query_webgl2: the GPU's time when the commands before it are done.
bool WebGL2RenderingContext::queryCounter(WebGLQuery* query, GLenum target)
{
    if (!begin() || !checkOwner("queryCounterEXT", query))
        return false;
    // Both the enabled extension and a loaded GL entry point are needed; a missing entry point is
    // reported as the extension not being enabled.
    if (!extensionEnabled(WebGLExtensionRegistry::kDisjointTimerQueryWebGL2)
        || !platform::glApi.queryCounterEXT) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "extension not enabled");
        return false;
    }
    // TIMESTAMP_EXT is the only target; TIME_ELAPSED_EXT goes through beginQuery and endQuery
    // instead.
    if (target != kTimestamp) {
        reportError("queryCounterEXT", GL_INVALID_ENUM, "invalid target");
        return false;
    }
    if (!query || !query->name()) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "no query or query deleted");
        return false;
    }
    for (const auto& active : m_activeQueries) {
        if (active.get() == query) {
            reportError("queryCounterEXT", GL_INVALID_OPERATION, "query is active");
            return false;
        }
    }
    if (query->target() && query->target() != target) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "query serves another target");
        return false;
    }
    // As in beginQuery, the first use fixes the target. The query can then only record timestamps,
    // and getQueryParameter accepts it because its target is no longer 0.
    query->setTarget(target);
    platform::glApi.queryCounterEXT(query->name(), target);
    return true;
}

ScriptValue WebGL2RenderingContext::getQueryParameter(WebGLQuery* query, GLenum pname)
{
    if (!begin() || !checkOwner("getQueryParameter", query))
        return nullValue();
    // A target of 0 means neither beginQuery nor queryCounter ever used the query, so GL has no
    // result to give.
    if (!query || !query->name() || !query->target()) {
        reportError("getQueryParameter", GL_INVALID_OPERATION, "no query, query deleted or never begun");
        return nullValue();
    }
    // A running query is refused until endQuery or deleteQuery clears its slot.
    for (const auto& active : m_activeQueries) {
        if (active.get() == query) {
            reportError("getQueryParameter", GL_INVALID_OPERATION, "query is active");
            return nullValue();
        }
    }
    GLuint value = 0;
    switch (pname) {
    case GL_QUERY_RESULT:
        // Nanoseconds need all 64 bits; a script number holds them to 2^53 ns (104 days).
        if (isTimerTarget(query->target()) && platform::glApi.getQueryObjectui64vEXT) {
            GLuint64 time = 0;
            platform::glApi.getQueryObjectui64vEXT(query->name(), pname, &time);
            return ScriptValue::fromNumber(static_cast<double>(time));
        }
        // A number for every target (0 or 1 for the occlusion queries), as browsers answer.
        platform::glApi.getQueryObjectuiv(query->name(), pname, &value);
        return ScriptValue::fromNumber(value);
    case GL_QUERY_RESULT_AVAILABLE:
        // GL gives 0 or 1, which scripts receive as a boolean.
        platform::glApi.getQueryObjectuiv(query->name(), pname, &value);
        return ScriptValue::fromBool(value != 0);
    default:
        reportError("getQueryParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

// ---- Syncs ----

ObjectRef<WebGLSync> WebGL2RenderingContext::fenceSync(GLenum condition, GLbitfield flags)
{
    if (!begin())
        return {};
    // Only GPU_COMMANDS_COMPLETE with flags 0 is valid. Each refusal returns an empty reference,
    // as does a fence GL fails to create.
    if (condition != GL_SYNC_GPU_COMMANDS_COMPLETE) {
        reportError("fenceSync", GL_INVALID_ENUM, "invalid condition");
        return {};
    }
    if (flags != 0) {
        reportError("fenceSync", GL_INVALID_VALUE, "flags must be 0");
        return {};
    }
    GLsync sync = platform::glApi.fenceSync(condition, flags);
    if (!sync)
        return {};
    // Because sync is non-null, the constructor sets the name to 1, so sync() returns the fence
    // until deleteGLSync sets the name to 0.
    return own(ObjectRef<WebGLSync>::adopt(new WebGLSync(nullptr, sync)));
}

bool WebGL2RenderingContext::isSync(WebGLSync* sync)
{
    if (!begin())
        return false;
    // An object with no owner, or with this context as owner, passes; after deleteSync, sync() is
    // null and the answer is false.
    return sync && (!sync->owner() || sync->owner() == this) && sync->sync();
}

void WebGL2RenderingContext::deleteSync(WebGLSync* sync)
{
    if (!begin() || !sync || !checkOwner("deleteSync", sync))
        return;
    // deleteGLSync clears the pointer and name after deleting, so a second deleteSync makes no GL
    // call.
    sync->deleteGLSync();
}

// WebGL 2 never blocks a script: the wait may only poll (timeout 0).
GLenum WebGL2RenderingContext::clientWaitSync(WebGLSync* sync, GLbitfield flags, double timeout)
{
    if (!begin() || !checkOwner("clientWaitSync", sync))
        return GL_WAIT_FAILED;
    if (!sync || !sync->sync()) {
        reportError("clientWaitSync", GL_INVALID_VALUE, "no sync or sync deleted");
        return GL_WAIT_FAILED;
    }
    // SYNC_FLUSH_COMMANDS_BIT is the only flag allowed; any other bit set is INVALID_VALUE.
    if (flags & ~static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT)) {
        reportError("clientWaitSync", GL_INVALID_VALUE, "invalid flags");
        return GL_WAIT_FAILED;
    }
    // The timeout is a GLuint64: the script's number is cut to an integer and wrapped modulo
    // 2^64 (so -1 is the largest wait, and NaN and the infinities are 0).
    double wrapped = std::isfinite(timeout) ? std::trunc(timeout) : 0.0;
    // For example, 0.7 truncates to 0 and polls, and 2^64 wraps to 0 and polls too, while 5 and -1
    // stay nonzero.
    wrapped = std::fmod(wrapped, 18446744073709551616.0);
    if (wrapped < 0)
        wrapped += 18446744073709551616.0;
    // Any nonzero wait after wrapping is refused, so GL always gets 0 and only reports the sync's
    // current state.
    if (wrapped != 0) {
        reportError("clientWaitSync", GL_INVALID_OPERATION, "timeout exceeds MAX_CLIENT_WAIT_TIMEOUT_WEBGL");
        return GL_WAIT_FAILED;
    }
    return platform::glApi.clientWaitSync(sync->sync(), flags, 0);
}

void WebGL2RenderingContext::waitSync(WebGLSync* sync, GLbitfield flags, double timeout)
{
    if (!begin() || !checkOwner("waitSync", sync))
        return;
    if (!sync || !sync->sync()) {
        reportError("waitSync", GL_INVALID_VALUE, "no sync or sync deleted");
        return;
    }
    // TIMEOUT_IGNORED is -1 as a script number.
    if (flags != 0 || timeout != -1) {
        reportError("waitSync", GL_INVALID_VALUE, "flags must be 0 and timeout TIMEOUT_IGNORED");
        return;
    }
    // GL receives its own TIMEOUT_IGNORED constant, not the script's -1.
    platform::glApi.waitSync(sync->sync(), 0, GL_TIMEOUT_IGNORED);
}

ScriptValue WebGL2RenderingContext::getSyncParameter(WebGLSync* sync, GLenum pname)
{
    if (!begin() || !checkOwner("getSyncParameter", sync))
        return nullValue();
    if (!sync || !sync->sync()) {
        reportError("getSyncParameter", GL_INVALID_VALUE, "no sync or sync deleted");
        return nullValue();
    }
    switch (pname) {
    case GL_OBJECT_TYPE:
    case GL_SYNC_STATUS:
    case GL_SYNC_CONDITION:
    case GL_SYNC_FLAGS: {
        GLint value = 0;
        GLsizei length = 0;
        // All four names fit in one GLint, returned as a plain number; the written length is not
        // checked.
        platform::glApi.getSynciv(sync->sync(), pname, 1, &length, &value);
        return ScriptValue::fromNumber(value);
    }
    default:
        reportError("getSyncParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

// ---- Transform feedback ----

ObjectRef<WebGLTransformFeedback> WebGL2RenderingContext::createTransformFeedback()
{
    if (!begin())
        return {};
    // The new object has never been bound, so isTransformFeedback answers false for it until
    // bindTransformFeedback marks it.
    GLuint name = 0;
    platform::glApi.genTransformFeedbacks(1, &name);
    return own(ObjectRef<WebGLTransformFeedback>::adopt(new WebGLTransformFeedback(nullptr, name)));
}

void WebGL2RenderingContext::deleteTransformFeedback(WebGLTransformFeedback* feedback)
{
    if (!begin() || !feedback || !checkOwner("deleteTransformFeedback", feedback))
        return;
    // Only the bound object can be active, and a paused object still counts as active, so only the
    // bound object is refused here.
    if (feedback == m_transformFeedback.get() && m_feedbackActive) {
        reportError("deleteTransformFeedback", GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    const GLuint name = feedback->name();
    if (name)
        platform::glApi.deleteTransformFeedbacks(1, &name);
    feedback->setName(0);
    // GL reverts the binding to the default object when the bound one is deleted. Switching to
    // null keeps the context's record in step and moves the live state into the deleted object's
    // saved state.
    if (m_transformFeedback.get() == feedback)
        switchTransformFeedback(nullptr);
}

void WebGL2RenderingContext::switchTransformFeedback(WebGLTransformFeedback* next)
{
    if (next == m_transformFeedback.get())
        return;
    // The live state always sits in m_feedbackBindings, m_feedbackActive and m_feedbackPaused. The
    // outgoing object's saved state, or m_defaultFeedback when the default object (null) is bound,
    // receives it.
    WebGLFeedbackState& saved = m_transformFeedback ? m_transformFeedback->savedState() : m_defaultFeedback;
    saved.bindings = std::move(m_feedbackBindings);
    saved.active = m_feedbackActive;
    saved.paused = m_feedbackPaused;
    // The next object's saved state is loaded, and resetting that slot keeps each state in one
    // place. For example, binding A, then B, then A again gives A back its bindings, while B's
    // stay in B's saved state.
    WebGLFeedbackState& taken = next ? next->savedState() : m_defaultFeedback;
    m_feedbackBindings = std::move(taken.bindings);
    m_feedbackActive = taken.active;
    m_feedbackPaused = taken.paused;
    taken = WebGLFeedbackState();
    m_transformFeedback.reset(next);
}

bool WebGL2RenderingContext::isTransformFeedback(WebGLTransformFeedback* feedback)
{
    if (!begin())
        return false;
    // A name alone is not enough: the object must have been bound once, so isTransformFeedback
    // answers false straight after createTransformFeedback.
    return feedback && (!feedback->owner() || feedback->owner() == this) && feedback->name()
        && feedback->wasBound();
}

void WebGL2RenderingContext::bindTransformFeedback(GLenum target, WebGLTransformFeedback* feedback)
{
    if (!begin() || !checkOwner("bindTransformFeedback", feedback))
        return;
    if (target != GL_TRANSFORM_FEEDBACK) {
        reportError("bindTransformFeedback", GL_INVALID_ENUM, "invalid target");
        return;
    }
    // A null object selects the default one; an object with name 0 is deleted and cannot be bound.
    if (feedback && !feedback->name()) {
        reportError("bindTransformFeedback", GL_INVALID_OPERATION, "transform feedback deleted");
        return;
    }
    // Switching while active is allowed only when paused. The paused state travels into the
    // object's saved state and comes back when it is rebound.
    if (m_feedbackActive && !m_feedbackPaused) {
        reportError("bindTransformFeedback", GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    // markBound runs only after every check has passed, so a refused bind never makes
    // isTransformFeedback true.
    switchTransformFeedback(feedback);
    if (feedback)
        feedback->markBound();
    platform::glApi.bindTransformFeedback(target, feedback ? feedback->name() : 0);
}

void WebGL2RenderingContext::beginTransformFeedback(GLenum primitiveMode)
{
    if (!begin())
        return;
    // Only the three base primitive modes are accepted.
    if (primitiveMode != GL_POINTS && primitiveMode != GL_LINES && primitiveMode != GL_TRIANGLES) {
        reportError("beginTransformFeedback", GL_INVALID_ENUM, "invalid primitive mode");
        return;
    }
    if (m_feedbackActive) {
        reportError("beginTransformFeedback", GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    // A linked program must be in use; any other GL objection surfaces in the error check below.
    if (!m_currentProgram || !m_currentProgram->isLinked()) {
        reportError("beginTransformFeedback", GL_INVALID_OPERATION, "no program in use");
        return;
    }
    // Every pair of bindings is compared. Empty bindings are skipped, so two unbound indices pass,
    // while the same buffer at indices 0 and 2 is refused.
    for (size_t i = 0; i < m_feedbackBindings.size(); ++i) {
        for (size_t j = i + 1; j < m_feedbackBindings.size(); ++j) {
            if (m_feedbackBindings[i].buffer
                && m_feedbackBindings[i].buffer.get() == m_feedbackBindings[j].buffer.get()) {
                reportError("beginTransformFeedback", GL_INVALID_OPERATION, "one buffer at two bindings");
                return;
            }
        }
    }
    // Errors already pending are passed to recordError first. The read after the call then sees
    // only an error beginTransformFeedback raised, and no earlier error is lost.
    if (const GLenum earlier = platform::glApi.getError(); earlier != GL_NO_ERROR)
        recordError(earlier);
    platform::glApi.beginTransformFeedback(primitiveMode);
    if (const GLenum error = platform::glApi.getError(); error != GL_NO_ERROR) {
        reportError("beginTransformFeedback", error, "transform feedback cannot begin");
        return;
    }
    // Set only after GL accepted the call, so a failed begin never counts as active.
    m_feedbackActive = true;
    m_feedbackPaused = false;
}

void WebGL2RenderingContext::endTransformFeedback()
{
    if (!begin())
        return;
    if (!m_feedbackActive) {
        reportError("endTransformFeedback", GL_INVALID_OPERATION, "transform feedback is not active");
        return;
    }
    // Ending is allowed while paused too. Both flags are cleared, so later binds and begins are
    // not refused.
    platform::glApi.endTransformFeedback();
    m_feedbackActive = false;
    m_feedbackPaused = false;
}

void WebGL2RenderingContext::pauseTransformFeedback()
{
    if (!begin())
        return;
    // Pause needs an active, unpaused state and resume a paused one, so the two calls must
    // alternate.
    if (!m_feedbackActive || m_feedbackPaused) {
        reportError(
            "pauseTransformFeedback", GL_INVALID_OPERATION, "transform feedback not active or paused");
        return;
    }
    platform::glApi.pauseTransformFeedback();
    m_feedbackPaused = true;
}

void WebGL2RenderingContext::resumeTransformFeedback()
{
    if (!begin())
        return;
    if (!m_feedbackActive || !m_feedbackPaused) {
        reportError("resumeTransformFeedback", GL_INVALID_OPERATION, "transform feedback not paused");
        return;
    }
    platform::glApi.resumeTransformFeedback();
    m_feedbackPaused = false;
}

void WebGL2RenderingContext::transformFeedbackVaryings(
    WebGLProgram* program, const std::vector<std::string>& varyings, GLenum mode)
{
    if (!checkProgram("transformFeedbackVaryings", program))
        return;
    if (mode != GL_INTERLEAVED_ATTRIBS && mode != GL_SEPARATE_ATTRIBS) {
        reportError("transformFeedbackVaryings", GL_INVALID_ENUM, "invalid buffer mode");
        return;
    }
    GLint separate = 0;
    // GL's limit applies only in separate mode, where each varying has its own buffer; interleaved
    // mode is not counted here.
    platform::glApi.getIntegerv(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, &separate);
    if (mode == GL_SEPARATE_ATTRIBS && varyings.size() > static_cast<size_t>(separate)) {
        reportError("transformFeedbackVaryings", GL_INVALID_VALUE, "too many varyings");
        return;
    }
    // The pointers borrow the strings in varyings, which outlive the GL call.
    std::vector<const GLchar*> names;
    names.reserve(varyings.size());
    for (const std::string& varying : varyings)
        names.push_back(varying.c_str());
    platform::glApi.transformFeedbackVaryings(
        program->name(), static_cast<GLsizei>(names.size()), names.data(), mode);
}

bool WebGL2RenderingContext::getTransformFeedbackVarying(
    WebGLProgram* program, GLuint index, GLState::ActiveInfo& info)
{
    if (!checkProgram("getTransformFeedbackVarying", program))
        return false;
    GLint count = 0;
    platform::glApi.getProgramiv(program->name(), GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    // An unlinked program is refused whatever count GL reported.
    if (!program->isLinked() || index >= static_cast<GLuint>(count)) {
        reportError("getTransformFeedbackVarying", GL_INVALID_VALUE, "index out of range");
        return false;
    }
    GLint maxLength = 0;
    platform::glApi.getProgramiv(program->name(), GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &maxLength);
    // The buffer has at least one byte, so GL has room for the terminator even when the maximum
    // length is 0.
    std::string name(static_cast<size_t>(std::max(maxLength, 1)), '\0');
    GLsizei length = 0;
    GLsizei size = 0;
    GLenum type = 0;
    platform::glApi.getTransformFeedbackVarying(
        program->name(), index, static_cast<GLsizei>(name.size()), &length, &size, &type, name.data());
    // GL's length excludes the terminator, and a negative length counts as 0. For example,
    // maxLength 8 and the name pos give length 3, so the padding is trimmed to a three-character
    // string.
    name.resize(static_cast<size_t>(std::max(length, 0)));
    info.name = name;
    info.size = size;
    info.type = type;
    return true;
}

} // namespace vesko
