/*
 * Relays the platform's audio-session interruption notices and the application's becoming active
 * to an engine's handleInterruption. An interruption that ends while the application is inactive
 * is held in a flag until the application is active again. The handler keeps two observer tokens,
 * which destroy removes.
 */
#include "rt2/media/VeskoAudioEngineSessionHandler.h"

#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "rt2/media/AudioEngine.h"

std::shared_ptr<VeskoAudioEngineSessionHandler> VeskoAudioEngineSessionHandler::initWithAudioEngine(
    vesko::AudioEngine* engine)
{
    // The constructor is private, so the handler is built with new rather than std::make_shared.
    auto handler = std::shared_ptr<VeskoAudioEngineSessionHandler>(new VeskoAudioEngineSessionHandler());
    handler->m_engine = engine;
    handler->m_resumeOnBecomingActive = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers capture this raw pointer, not the shared one, so they do not keep the handler
    // alive; destroy, which the destructor also runs, removes them.
    VeskoAudioEngineSessionHandler* self = handler.get();
    handler->m_interruptionToken = center.addObserver(
        platform::AudioSession::interruptionNotification,
        [self](const platform::Notification& notification) {
            const platform::JsonValue* type
                = notification.userInfo.find(platform::AudioSession::interruptionTypeKey);
            // A notice without a numeric type becomes -1, which matches neither case in
            // handleInterruption and is ignored.
            self->handleInterruption(type && type->isNumber() ? type->intValue() : -1);
        },
        &platform::AudioSession::sharedInstance());
    handler->m_activeToken = center.addObserver(platform::Application::didBecomeActiveNotification,
        [self](const platform::Notification&) { self->handleBecameActive(); });
    return handler;
}

VeskoAudioEngineSessionHandler::~VeskoAudioEngineSessionHandler()
{
    destroy();
}

void VeskoAudioEngineSessionHandler::destroy()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    if (m_interruptionToken)
        center.removeObserver(m_interruptionToken);
    if (m_activeToken)
        center.removeObserver(m_activeToken);
    // Tokens go to 0 and the engine to null, so a second destroy (the destructor after an explicit
    // one) removes nothing and later notices reach no engine.
    m_interruptionToken = 0;
    m_activeToken = 0;
    m_engine = nullptr;
}

void VeskoAudioEngineSessionHandler::handleInterruption(int type)
{
    if (!m_engine)
        return;
    if (type == static_cast<int>(platform::AudioSession::InterruptionType::Began)) {
        // A new interruption cancels any resume still waiting for the application to become
        // active.
        m_resumeOnBecomingActive = false;
        m_engine->handleInterruption(true);
    } else if (type == static_cast<int>(platform::AudioSession::InterruptionType::Ended)) {
        // Ended while inactive: only remembered here; handleBecameActive passes it on later.
        if (!platform::Application::shared().isActive()) {
            m_resumeOnBecomingActive = true;
            return;
        }
        m_engine->handleInterruption(false);
    }
}

void VeskoAudioEngineSessionHandler::handleBecameActive()
{
    if (!m_engine || !m_resumeOnBecomingActive)
        return;
    m_resumeOnBecomingActive = false;
    m_engine->handleInterruption(false);
}
