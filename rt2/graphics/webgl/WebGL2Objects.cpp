/*
 * Destroys the GL objects behind WebGL 2's samplers, queries, syncs and transform feedbacks. Each
 * destructor deletes only while a name is set and canCallGL() allows it. deleteGLSync also clears
 * the sync pointer and name, so a second call does nothing.
 */
#include "rt2/graphics/webgl/WebGL2Objects.h"

#include "platform/gl/GLApi.h"

namespace vesko {

WebGLSampler::~WebGLSampler()
{
    const GLuint sampler = name();
    if (sampler && canCallGL())
        platform::glApi.deleteSamplers(1, &sampler);
}

WebGLQuery::~WebGLQuery()
{
    const GLuint query = name();
    if (query && canCallGL())
        platform::glApi.deleteQueries(1, &query);
}

WebGLSync::~WebGLSync()
{
    deleteGLSync();
}

void WebGLSync::deleteGLSync()
{
    if (name() && m_sync && canCallGL())
        platform::glApi.deleteSync(m_sync);
    m_sync = nullptr;
    setName(0);
}

WebGLTransformFeedback::~WebGLTransformFeedback()
{
    const GLuint feedback = name();
    if (feedback && canCallGL())
        platform::glApi.deleteTransformFeedbacks(1, &feedback);
}

} // namespace vesko
