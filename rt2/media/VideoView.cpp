/*
 * Links a script video object to a platform holder made by one process-wide factory, and relays
 * the holder's reports to the NativeVideo owner.
 */
#include "rt2/media/VideoView.h"

#include "rt2/media/NativeVideo.h"

namespace vesko {

namespace {

VideoView::HolderFactory& holderFactory()
{
    static VideoView::HolderFactory factory;
    return factory;
}

} // namespace

void VideoView::setHolderFactory(HolderFactory factory)
{
    holderFactory() = std::move(factory);
}

VideoView::VideoView(NativeVideo* owner)
    : m_owner(owner)
{
    if (holderFactory())
        m_holder = holderFactory()(this);
}

VideoView::~VideoView()
{
    // Tells the holder to stop calling this view; a view made without a factory has no holder to
    // tell.
    if (m_holder)
        m_holder->destroy();
}

void VideoView::onVideoCanPlay()
{
    m_owner->onCanPlay();
}

void VideoView::onVideoEnded()
{
    m_owner->onEnded();
}

void VideoView::onVideoDismissed()
{
    m_owner->onEnded(true);
}

void VideoView::onVideoError()
{
    m_owner->onError();
}

} // namespace vesko
